#pragma once

// Watches folders for changes from a thread of its own. Adding the first watch on a folder makes the
// kernel walk every name it has cached under that folder (a long-lived /tmp took over 200 ms), so
// the window's thread never adds one itself: it asks, and hears back through queued signals.

#include <QObject>
#include <QString>
#include <QStringList>

class QThread;
class TFolderWatchWorker;

// What a changed folder holds, read on the watching thread: the names of its subfolders.
struct TFolderContents {
    QString Folder;
    QStringList Folders;
};
Q_DECLARE_METATYPE(TFolderContents)

// The names of the subfolders of `folder`, unsorted: hidden ones included, "." and ".." not, a link
// to a folder counted as one. On POSIX the names are read as bytes (see DecodeName), so that a name
// that is not UTF-8 is listed too and reaches the folder again through EncodeName. Empty when the
// folder cannot be read.
QStringList ReadSubfolders(const QString& folder);

class TFolderWatch : public QObject {
    Q_OBJECT
public:
    // With `readOnChange`, a change is reported as the folder's contents (Read), else as Changed;
    // a folder's contents are also read once its watch is in place, for what changed before that.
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
