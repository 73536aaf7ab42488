#include "ThumbnailFeeder.h"

#include <QDateTime>
#include <QEvent>
#include <QListView>
#include <QMetaObject>
#include <QPaintEvent>
#include <QRegion>
#include <algorithm>

#include "ShellControls.h"
#include "ThumbnailMaker.h"

namespace {
// Rows of the rest queued per turn of the event loop: about 20 microseconds each (most of it the
// file's time, which the list reads when first asked for), so that a folder of many thousands of
// files never holds the window up.
constexpr int kRowsPerTurn = 250;
} // namespace

TThumbnailFeeder::TThumbnailFeeder(TPTShellList& list, TThumbnailMaker& maker, QObject* parent)
    : QObject(parent), list_(list), maker_(maker), grid_(list.ThumbnailGrid()), viewport_(grid_->viewport())
{
    grid_->installEventFilter(this);
    viewport_->installEventFilter(this);
    QAbstractItemModel* model = grid_->model();
    connect(model, &QAbstractItemModel::modelReset, this, &TThumbnailFeeder::RowsMoved);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TThumbnailFeeder::RowsMoved);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TThumbnailFeeder::RowsMoved);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TThumbnailFeeder::RowsMoved);
    connect(&maker_, &TThumbnailMaker::Ready, this, &TThumbnailFeeder::Made);
}

void TThumbnailFeeder::RowsMoved()
{
    due_ = true;
    restFrom_ = -1;
    rows_.clear();
}

void TThumbnailFeeder::Made(const QString& path)
{
    QListView* grid = list_.ThumbnailGrid();
    if (grid->isHidden())
        return;
    const auto row = rows_.constFind(path);
    if (row == rows_.cend()) {
        grid->viewport()->update(); // rows not known yet
        return;
    }
    const QRect cell = grid->visualRect(grid->model()->index(*row, 0));
    if (cell.intersects(grid->viewport()->rect()))
        grid->viewport()->update(cell);
}

// Only the pointers are compared: the list and its grid send events while they are destroyed too.
bool TThumbnailFeeder::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::Show) {
        due_ = true; // hiding the grid dropped its work
    } else if (watched == viewport_ && event->type() == QEvent::Paint && (due_ || queuedSize_ != maker_.Size()) &&
               (QRegion(viewport_->rect()) - static_cast<QPaintEvent*>(event)->region()).isEmpty()) {
        // The paint of the whole view, which runs after this, asks for every cell in view first (a
        // paint of one cell, such as the current one, would ask for that cell alone).
        due_ = false;
        queuedSize_ = maker_.Size();
        StartRest();
    }
    return QObject::eventFilter(watched, event);
}

void TThumbnailFeeder::StartRest()
{
    restFrom_ = 0;
    rows_.clear();
    if (!morePosted_) {
        morePosted_ = true;
        QMetaObject::invokeMethod(this, &TThumbnailFeeder::QueueMore, Qt::QueuedConnection);
    }
}

void TThumbnailFeeder::QueueMore()
{
    morePosted_ = false;
    if (restFrom_ < 0 || !list_.IsThumbnailView())
        return;
    const int end = std::min(list_.ItemCount(), restFrom_ + kRowsPerTurn);
    QList<std::pair<QString, QDateTime>> files;
    files.reserve(end - restFrom_);
    for (int i = restFrom_; i < end; ++i) {
        files.push_back({list_.ItemPath(i), list_.ItemModified(i)});
        rows_.insert(files.back().first, i);
    }
    maker_.QueueRest(files);
    restFrom_ = end < list_.ItemCount() ? end : -1;
    if (restFrom_ >= 0) {
        morePosted_ = true;
        QMetaObject::invokeMethod(this, &TThumbnailFeeder::QueueMore, Qt::QueuedConnection);
    }
}
