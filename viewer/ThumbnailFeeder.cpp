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
    auto due = [this] { due_ = true; };
    connect(model, &QAbstractItemModel::modelReset, this, due);
    connect(model, &QAbstractItemModel::layoutChanged, this, due);
    connect(model, &QAbstractItemModel::rowsInserted, this, due);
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
    for (int i = 0; i < count; ++i)
        files.push_back({list_.ItemPath(i), list_.ItemModified(i)});
    maker_.QueueRest(files);
}
