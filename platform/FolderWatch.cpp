#include "FolderWatch.h"

#include <QFileSystemWatcher>
#include <QThread>

#include <utility>

#include "FolderEntries.h"

QStringList ReadSubfolders(const QString& folder)
{
    QStringList names;
    ForEachEntry(folder, TEntryKind::Folder, [&](QString name) { names.push_back(std::move(name)); });
    return names;
}

// On the watching thread: the watcher itself, made there so that its notifier belongs to it.
class TFolderWatchWorker : public QObject {
    Q_OBJECT
public:
    explicit TFolderWatchWorker(bool readOnChange) : readOnChange_(readOnChange) {}

    void Add(const QString& folder, bool only)
    {
        if (!watcher_) {
            watcher_ = new QFileSystemWatcher(this);
            connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TFolderWatchWorker::FolderChanged);
        }
        if (only) {
            QStringList others = watcher_->directories();
            others.removeAll(folder);
            if (!others.isEmpty())
                watcher_->removePaths(others);
        }
        if (!folder.isEmpty()) {
            const bool added = !watcher_->directories().contains(folder) && watcher_->addPath(folder);
            emit Watching(folder);
            // What changed between the caller's reading and the watch's start is read once more.
            if (added && readOnChange_)
                emit Read(TFolderContents{folder, ReadSubfolders(folder)});
        }
    }

signals:
    void Watching(const QString& folder);
    void Changed(const QString& folder);
    void Read(const TFolderContents& contents);

private:
    void FolderChanged(const QString& folder)
    {
        // A folder deleted and made again under the same name is a new folder for the watcher.
        if (FileStatusOf(folder).IsFolder && !watcher_->directories().contains(folder))
            watcher_->addPath(folder);
        if (!readOnChange_) {
            emit Changed(folder);
            return;
        }
        emit Read(TFolderContents{folder, ReadSubfolders(folder)});
    }

    const bool readOnChange_;
    QFileSystemWatcher* watcher_ = nullptr;
};

TFolderWatch::TFolderWatch(bool readOnChange, QObject* parent)
    : QObject(parent), thread_(new QThread(this)), worker_(new TFolderWatchWorker(readOnChange))
{
    qRegisterMetaType<TFolderContents>();
    thread_->setObjectName(QStringLiteral("FolderWatch"));
    worker_->moveToThread(thread_);
    connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    connect(worker_, &TFolderWatchWorker::Watching, this, &TFolderWatch::Watching);
    connect(worker_, &TFolderWatchWorker::Changed, this, &TFolderWatch::Changed);
    connect(worker_, &TFolderWatchWorker::Read, this, &TFolderWatch::Read);
    thread_->start();
}

TFolderWatch::~TFolderWatch()
{
    thread_->quit();
    thread_->wait();
}

void TFolderWatch::Add(const QString& folder)
{
    QMetaObject::invokeMethod(worker_, [w = worker_, folder] { w->Add(folder, false); }, Qt::QueuedConnection);
}

void TFolderWatch::WatchOnly(const QString& folder)
{
    QMetaObject::invokeMethod(worker_, [w = worker_, folder] { w->Add(folder, true); }, Qt::QueuedConnection);
}

#include "FolderWatch.moc"
