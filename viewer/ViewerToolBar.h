#pragma once

// The main window's toolbar: Save, Config and About, the thumbnail view toggle with the thumbnail
// size slider beside it (shown with the grid only), the compare view's toggle, the channel toggles
// R, G, B and A, the Fit toggle and the zoom label. It only makes the controls; the window connects
// them.

#include <QToolBar>

#include "PictureView.h"

class QAction;
class QLabel;
class QSlider;
class QToolButton;

class TViewerToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TViewerToolBar(QWidget* parent = nullptr);

    // The channel view the toggles select.
    TChannelView ChannelView() const;
    // lblZoom's text for `zoom`: "100%", and one decimal below 10% ("6.3%").
    void ShowZoom(double zoom);
    // Shows or hides the thumbnail size slider.
    void ShowThumbnailSize(bool shown);
    // The slider's position for a thumbnail size, without telling anyone.
    void SetThumbnailSize(int pixels);
    // A slider position snapped to the sizes the slider offers (64 to 256 in steps of 16).
    static int SnappedThumbnailSize(int pixels);

    QToolButton* btnSave;
    QToolButton* btnConfig;
    QToolButton* btnAbout;
    QToolButton* btnThumbnails; // checked: the file list shows thumbnails (Ctrl+T)
    QSlider* sldThumbnailSize;  // the thumbnails' longest side in pixels, beside btnThumbnails
    QToolButton* btnCompare;    // checked: the compare view (TCompareView)
    QToolButton* btnRed;
    QToolButton* btnGreen;
    QToolButton* btnBlue;
    QToolButton* btnAlpha;
    QToolButton* btnFit; // checked: every picture is fitted to the pane as it loads
    QLabel* lblZoom;

protected:
    void showEvent(QShowEvent* event) override;

private:
    QAction* thumbnailSizeAction_; // the slider's place on the toolbar
    QToolButton* AddButton(const char* name, const QString& caption, const QIcon& glyph);
    QToolButton* AddToggle(const char* name, const QString& caption, const QString& hint, const QColor& colour);
};
