#pragma once

// Watches folders for changes from a thread of its own. Adding the first watch on a folder makes the
// kernel walk every name it has cached under that folder (a long-lived /tmp took over 200 ms), so
// the window's thread never adds one itself: it asks, and hears back through queued signals.

#include <QFileInfo>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QThread;
class TFolderWatchWorker;

// What a changed folder holds, read on the watching thread: the names of all its entries, and the
// folders among them.
struct TFolderContents {
    QString Folder;
    QStringList Names;
    QList<QFileInfo> Folders;
};
Q_DECLARE_METATYPE(TFolderContents)

class TFolderWatch : public QObject {
    Q_OBJECT
public:
    // With `readOnChange`, a change is reported as the folder's contents (Read), else as Changed.
    explicit TFolderWatch(bool readOnChange, QObject* parent = nullptr);
    ~TFolderWatch() override;

    void Add(const QString& folder);        // watched as well
    void WatchOnly(const QString& folder);  // every other watch ends; "" ends them all

signals:
    void Watching(const QString& folder); // the watch asked for is in place
    void Changed(const QString& folder);
    void Read(const TFolderContents& contents);

private:
    QThread* thread_;
    TFolderWatchWorker* worker_; // lives on thread_, deleted there when it ends
};
