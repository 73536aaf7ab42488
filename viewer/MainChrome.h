#pragma once

// The part of the main window made after its first frame: the tool bar, the file list with its
// thumbnails (made by TThumbnailMaker, drawn by TThumbnailDelegate, fed by TThumbnailFeeder), the
// status bar, the hidden combo that moves the browser, the compare view and the window's keys. The
// window holds it in one pointer: the window is complete when it exists. What the settings gave it
// before it was made comes to it as it is made (TChromeSettings). Its widgets belong to the window's
// widgets as Qt's children; the connections made with this object as their context end with it.

#include <QImage>
#include <QObject>
#include <optional>

#include "MainKeys.h"
#include "ShellControls.h"
#include "ShownPicture.h"
#include "ViewerToolBar.h"
#include "ViewerWidgets.h"
#include "WindowLayoutSetting.h"

class QMainWindow;
class QWidget;
class TCompareView;
class TPaneSplitter;
class TPictureScroller;
class TThumbnailDelegate;
class TThumbnailMaker;

// What the settings dialog and the window's layout set for the file list and the tool bar before
// they were made: given to them when they are.
struct TChromeSettings {
    std::optional<bool> ThumbnailView;
    std::optional<TWindowLayout> Layout; // its columns, thumbnail size and Fit
};

// The window's parts the chrome is made into and works with.
struct TChromeParts {
    QMainWindow& Window;          // the status bar's and the combo's
    QWidget& Panel2;              // the tool bar over the file list, below the picture pane
    TPTShellTree& Tree;           // the folder tree the combo moves and the list follows
    TPaneSplitter& Splitter;      // gives the thumbnail grid its share of a growing window
    TPictureScroller& Pane;       // the picture pane
    const QImage& Picture;        // the picture it shows
    const TShownPicture& Shown;   // the record of what it shows
};

class TMainChrome : public QObject {
    Q_OBJECT
public:
    TMainChrome(const TChromeParts& parts, const TChromeSettings& settings);
    ~TMainChrome() override;

    TViewerToolBar* const ToolBar; // Save, Config, About, the views, Fit, the zoom
    TPTShellList* const PTShellList1;
    TStatusPanels* const stbMain;
    TPTShellCombo* const PTShellCombo1; // hidden: moves the browser
    TThumbnailMaker* const Thumbnails;  // what makes the file list's thumbnails (tests wait on it)
    TCompareView* const Compare;        // the shown picture beside another (btnCompare, --compare)
    TMainKeys Keys;

    // The file list's view: thumbnails or details (btnThumbnails, Ctrl+T).
    void ShowThumbnailView(bool on);
    bool ThumbnailViewShown() const;
    // Thumbnail size, 64 to 256 pixels (the slider, Ctrl+plus and Ctrl+minus on the grid).
    void SetThumbnailSize(int pixels);
    // The list's columns, the thumbnail size and Fit of the window's layout, given and read.
    void ApplyLayout(const TWindowLayout& layout);
    void ReadLayout(TWindowLayout& layout) const;

    // The picture tools on the shown picture: the channel views (the alpha plane made only for
    // them), Fit, the zoom label and the inspector's text for the texel under the mouse.
    void PictureIn(); // a new picture is in the pane, its record not yet shown
    void ForgetPicture(); // nothing is shown: nothing to compare, no alpha plane
    void FitPicture(); // when Fit is on
    void InspectAgain();

private:
    void ChannelButtonToggled();
    void MakeAlphaPlane();

    TPaneSplitter& splitter_;
    TPictureScroller& pane_;
    const QImage& picture_;
    const TShownPicture& shown_;
    QImage alphaPlane_; // the shown texture's top bits, made only for the alpha views
    TThumbnailDelegate* const delegate_;
};
