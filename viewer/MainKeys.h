#pragma once

// The main window's keyboard commands as QActions: which keys do what, and where they act. The
// picture's keys act while its picture control has the focus, the window's anywhere in it except
// where text is being edited, the thumbnail size's on the grid; Update enables them by the focus.
// Commands on the parts it is given are carried out here; the window answers the rest (Close,
// FullScreen, ConvertFolder) and the file list's part the thumbnail size (Larger, Smaller).

#include <QList>
#include <QObject>

class QAction;
class QImage;
class QWidget;
class TCompareView;
class TPictureScroller;
class TPTShellList;
class TViewerToolBar;

// What the keys act on: the picture pane and its picture, the tool bar's toggles, the compare view
// and the file list.
struct TKeyTargets {
    TPictureScroller& Pane;
    const QImage& Picture;
    TViewerToolBar& Tools;
    TCompareView& Compare;
    TPTShellList& List;
};

class TMainKeys : public QObject {
    Q_OBJECT
public:
    // The actions belong to the widgets they act on; the connections end with this object.
    TMainKeys(QWidget& window, const TKeyTargets& targets);

    // Answered by the window.
    QAction* const Close;         // Esc
    QAction* const FullScreen;    // F11
    QAction* const ConvertFolder; // Ctrl+E, also in the file list's folder menu
    // Answered by the file list's part, on the thumbnail grid.
    QAction* const Larger;        // Ctrl+plus
    QAction* const Smaller;       // Ctrl+minus

    // Enables the commands for where the focus is now (also when the picture changes).
    void Update();

private:
    // Selects the list's item `step` rows from the selected one (the first or last without one).
    void BrowseList(int step);

    TKeyTargets targets_;
    QList<QAction*> pictureActions_;
    QAction* copy_ = nullptr;
};
