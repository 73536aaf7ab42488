#pragma once

// The main window's toolbar: Save, Config and About, the thumbnail view toggle, the channel toggles R, G, B and A, and the zoom
// label. It only makes the controls; the window connects them.

#include <QToolBar>

#include "PictureView.h"

class QLabel;
class QToolButton;

class TViewerToolBar : public QToolBar {
    Q_OBJECT
public:
    explicit TViewerToolBar(QWidget* parent = nullptr);

    // The channel view the toggles select.
    TChannelView ChannelView() const;
    // lblZoom's text for `zoom`: "100%", and one decimal below 10% ("6.3%").
    void ShowZoom(double zoom);

    QToolButton* btnSave;
    QToolButton* btnConfig;
    QToolButton* btnAbout;
    QToolButton* btnThumbnails; // checked: the file list shows thumbnails (Ctrl+T)
    QToolButton* btnRed;
    QToolButton* btnGreen;
    QToolButton* btnBlue;
    QToolButton* btnAlpha;
    QLabel* lblZoom;

private:
    QToolButton* AddButton(const char* name, const QString& caption, const QString& glyph);
    QToolButton* AddToggle(const char* name, const QString& caption, const QString& hint, const QColor& colour);
};
