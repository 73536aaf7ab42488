#include "ThumbnailFeeder.h"

#include <QDateTime>
#include <QEvent>
#include <QListView>
#include <QMetaObject>

#include "ShellControls.h"
#include "ThumbnailMaker.h"

TThumbnailFeeder::TThumbnailFeeder(TPTShellList& list, TThumbnailMaker& maker, QObject* parent)
    : QObject(parent), list_(list), maker_(maker)
{
    QListView* grid = list_.ThumbnailGrid();
    grid->installEventFilter(this);
    grid->viewport()->installEventFilter(this);
    QAbstractItemModel* model = grid->model();
    connect(model, &QAbstractItemModel::modelReset, this, &TThumbnailFeeder::RowsMoved);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TThumbnailFeeder::RowsMoved);
    connect(model, &QAbstractItemModel::rowsInserted, this, &TThumbnailFeeder::RowsMoved);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &TThumbnailFeeder::RowsMoved);
    connect(&maker_, &TThumbnailMaker::Ready, this, &TThumbnailFeeder::Made);
}

void TThumbnailFeeder::RowsMoved()
{
    due_ = true;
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

bool TThumbnailFeeder::eventFilter(QObject* watched, QEvent* event)
{
    QListView* grid = list_.ThumbnailGrid();
    if (watched == grid && event->type() == QEvent::Show) {
        due_ = true; // hiding the grid dropped its work
    } else if (watched == grid->viewport() && event->type() == QEvent::Paint &&
               (due_ || queuedSize_ != maker_.Size())) {
        // The paint, which runs after this, asks for the cells in view first.
        due_ = false;
        queuedSize_ = maker_.Size();
        QMetaObject::invokeMethod(this, &TThumbnailFeeder::QueueRest, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void TThumbnailFeeder::QueueRest()
{
    if (!list_.IsThumbnailView())
        return;
    QList<std::pair<QString, QDateTime>> files;
    const int count = list_.ItemCount();
    files.reserve(count);
    rows_.clear();
    rows_.reserve(count);
    for (int i = 0; i < count; ++i) {
        files.push_back({list_.ItemPath(i), list_.ItemModified(i)});
        rows_.insert(files.back().first, i);
    }
    maker_.QueueRest(files);
}
