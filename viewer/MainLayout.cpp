// The main window's layout as the settings file keeps it, and the full screen with only the
// picture.
#include "uMain.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QLayout>
#include <QScreen>
#include <QToolButton>

#include <algorithm>

#include "ThumbnailMaker.h"
#include "ViewerToolBar.h"
#include "ViewerWidgets.h"

namespace {

// `rect` made to fit the screen it is on (or the primary one, centred, when it is on none):
// a screen that has gone since, or become smaller, never leaves the window out of reach.
QRect OnAScreen(QRect rect, const QSize& minimum)
{
    const QScreen* screen = QGuiApplication::screenAt(rect.topLeft() + QPoint(rect.width() / 2, 0));
    const bool onScreen = screen != nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return rect;
    const QRect room = screen->availableGeometry();
    rect.setSize(rect.size().expandedTo(minimum).boundedTo(room.size()));
    if (!onScreen)
        rect.moveCenter(room.center());
    return rect;
}

} // namespace

void TfrmMain::ApplyWindowLayout(const TWindowLayout& layout)
{
    // Pictures fitted as they load need the pane's final size at once: such a window is completed
    // before its first paint.
    if (layout.FitPictures)
        CompleteWindow();
    if (layout.Geometry)
        setGeometry(OnAScreen(*layout.Geometry, minimumSize()));
    ApplyPaneLayout(layout);
    if (WindowComplete())
        ApplyChromeLayout(layout);
    else
        keptLayout_ = layout; // CompleteWindow gives it to the list and the tool bar, and to the panes again
    if (layout.Maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TfrmMain::ApplyPaneLayout(const TWindowLayout& layout)
{
    // The panes are laid out in the window's size, so the splitters take their sizes exactly; a
    // window maximised afterwards grows the picture pane and keeps them.
    if (QLayout* l = this->layout())
        l->activate();
    if (layout.TreeWidth) {
        const QList<int> s = splMain->sizes();
        const int total = s.value(0) + s.value(1);
        splMain->setSizes({*layout.TreeWidth, std::max(0, total - *layout.TreeWidth)});
    }
    if (layout.ListHeight) {
        const QList<int> s = Splitter1->sizes();
        const int total = s.value(0) + s.value(1);
        Splitter1->setSizes({std::max(0, total - *layout.ListHeight), *layout.ListHeight});
    }
}

void TfrmMain::ApplyChromeLayout(const TWindowLayout& layout)
{
    QHeaderView* columns = PTShellList1->header();
    for (int i = 0; i < std::min<int>(int(layout.ColumnWidths.size()), columns->count()); ++i)
        columns->resizeSection(i, layout.ColumnWidths[i]);
    if (layout.ThumbnailSize)
        SetThumbnailSize(TViewerToolBar::SnappedThumbnailSize(*layout.ThumbnailSize));
    btnFit->setChecked(layout.FitPictures);
}

TWindowLayout TfrmMain::WindowLayout() const
{
    TWindowLayout layout;
    if (beforePictureOnly_) {
        // The picture alone: the panes and the window as they were before, and come back to.
        layout = *beforePictureOnly_;
    } else {
        const QRect normal = isMaximized() || isFullScreen() ? normalGeometry() : geometry();
        if (normal.isValid())
            layout.Geometry = normal;
        layout.Maximised = isMaximized();
        layout.TreeWidth = splMain->sizes().value(0);
        layout.ListHeight = Splitter1->sizes().value(1);
    }
    layout.ColumnWidths.clear();
    if (!WindowComplete()) { // what was kept for the controls never made
        if (keptLayout_) {
            layout.ColumnWidths = keptLayout_->ColumnWidths;
            layout.ThumbnailSize = keptLayout_->ThumbnailSize;
            layout.FitPictures = keptLayout_->FitPictures;
        }
        return layout;
    }
    const QHeaderView* columns = PTShellList1->header();
    for (int i = 0; i + 1 < columns->count(); ++i) // the last one stretches to the list's edge
        layout.ColumnWidths.push_back(columns->sectionSize(i));
    layout.ThumbnailSize = thumbnails_->Size();
    layout.FitPictures = btnFit->isChecked();
    return layout;
}

void TfrmMain::SetPictureOnly(bool on)
{
    if (on == PictureOnly())
        return;
    CompleteWindow();
    if (on) {
        beforePictureOnly_ = WindowLayout();
        for (QWidget* w : {static_cast<QWidget*>(FolderTree1), Panel2, static_cast<QWidget*>(stbMain)})
            w->hide();
        showFullScreen();
        imgMain->setFocus(Qt::OtherFocusReason);
    } else {
        const TWindowLayout before = *beforePictureOnly_;
        beforePictureOnly_.reset();
        if (before.Maximised)
            showMaximized();
        else
            showNormal();
        for (QWidget* w : {static_cast<QWidget*>(FolderTree1), Panel2, static_cast<QWidget*>(stbMain)})
            w->show();
        if (before.TreeWidth)
            splMain->setSizes({*before.TreeWidth, std::max(0, splMain->width() - *before.TreeWidth)});
        if (before.ListHeight)
            Splitter1->setSizes({std::max(0, Splitter1->height() - *before.ListHeight), *before.ListHeight});
    }
    FitLoadedPicture();
}
