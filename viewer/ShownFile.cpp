#include "ShownFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>

TShownFile::TShownFile(QObject* parent)
    : QObject(parent)
{
    watcher_ = new QFileSystemWatcher(this);
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(kReloadSettleMs);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TShownFile::ShownFileChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TShownFile::ShownFileChanged);
    connect(reloadTimer_, &QTimer::timeout, this, &TShownFile::ReloadTimerTimeout);
}

void TShownFile::Watch(const TShownPicture& shown)
{
    kind_ = shown.Kind;
    if (shown.Path != path_) {
        StopWatching();
        path_ = shown.Path;
        watcher_->addPath(QFileInfo(path_).absolutePath());
    }
    if (!watcher_->files().contains(path_))
        watcher_->addPath(path_);
    loadedStamp_ = shown.Stamp;
    settlingStamp_ = TFileStamp::Of(path_);
    if (settlingStamp_ != loadedStamp_)
        reloadTimer_->start(); // written while it was read: no event may come for that any more
}

void TShownFile::StopWatching()
{
    reloadTimer_->stop();
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    path_.clear();
}

void TShownFile::ShownFileChanged()
{
    if (path_.isEmpty())
        return;
    settlingStamp_ = TFileStamp::Of(path_);
    reloadTimer_->start();
}

void TShownFile::ReloadTimerTimeout()
{
    const TFileStamp now = TFileStamp::Of(path_);
    if (!now.Exists)
        return; // gone, or between a writer's delete and its new file: the folder reports that
    if (!watcher_->files().contains(path_))
        watcher_->addPath(path_); // a replaced file is a new one to watch
    if (now != settlingStamp_) {
        settlingStamp_ = now; // still being written
        reloadTimer_->start();
        return;
    }
    if (now == loadedStamp_)
        return;
    emit ReloadNow();
}
