#include "MainLayout.h"

#include <QGuiApplication>
#include <QLayout>
#include <QMainWindow>
#include <QScreen>
#include <QSplitter>

#include <algorithm>
#include <utility>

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

// The first pane of `splitter` given `first` pixels (or the second `second`), the other the rest.
void SplitAt(QSplitter& splitter, std::optional<int> first, std::optional<int> second, int total)
{
    if (first)
        splitter.setSizes({*first, std::max(0, total - *first)});
    else if (second)
        splitter.setSizes({std::max(0, total - *second), *second});
}

int SizesTotal(const QSplitter& splitter)
{
    const QList<int> s = splitter.sizes();
    return s.value(0) + s.value(1);
}

} // namespace

TMainLayout::TMainLayout(QMainWindow& window, QSplitter& tree, QSplitter& list)
    : window_(window), tree_(tree), list_(list)
{
}

void TMainLayout::Apply(const TWindowLayout& layout)
{
    if (layout.Geometry)
        window_.setGeometry(OnAScreen(*layout.Geometry, window_.minimumSize()));
    ApplyPanes(layout);
    if (layout.Maximised)
        window_.setWindowState(window_.windowState() | Qt::WindowMaximized);
}

void TMainLayout::ApplyPanes(const TWindowLayout& layout)
{
    // The panes are laid out in the window's size, so the splitters take their sizes exactly; a
    // window maximised afterwards grows the picture pane and keeps them.
    if (QLayout* l = window_.layout())
        l->activate();
    SplitAt(tree_, layout.TreeWidth, std::nullopt, SizesTotal(tree_));
    SplitAt(list_, std::nullopt, layout.ListHeight, SizesTotal(list_));
}

TWindowLayout TMainLayout::Read() const
{
    if (beforePictureOnly_) // the picture alone: the window as it was before, and comes back to
        return *beforePictureOnly_;
    TWindowLayout layout;
    const bool normalShown = !window_.isMaximized() && !window_.isFullScreen();
    const QRect normal = normalShown ? window_.geometry() : window_.normalGeometry();
    if (normal.isValid())
        layout.Geometry = normal;
    layout.Maximised = window_.isMaximized();
    layout.TreeWidth = tree_.sizes().value(0);
    layout.ListHeight = list_.sizes().value(1);
    return layout;
}

void TMainLayout::SetPictureOnly(bool on, const QList<QWidget*>& around)
{
    if (on == PictureOnly())
        return;
    if (on) {
        beforePictureOnly_ = Read();
        for (QWidget* w : around)
            w->hide();
        window_.showFullScreen();
        return;
    }
    const TWindowLayout before = *std::exchange(beforePictureOnly_, std::nullopt);
    if (before.Maximised)
        window_.showMaximized();
    else
        window_.showNormal();
    for (QWidget* w : around)
        w->show();
    SplitAt(tree_, before.TreeWidth, std::nullopt, tree_.width());
    SplitAt(list_, std::nullopt, before.ListHeight, list_.height());
}
