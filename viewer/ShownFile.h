#pragma once

// The live reload of the shown file: a watch on the file of the shown record (TShownPicture) and on
// its folder, which sees a file replaced or made again. A change that has settled (the file the same
// for kReloadSettleMs) and differs from the record's stamp asks for a reload.

#include <QObject>
#include <QString>

#include "ShownPicture.h"

class QFileSystemWatcher;
class QTimer;

class TShownFile : public QObject {
    Q_OBJECT
public:
    // How long a changed file must stay the same (size and time) before it is read again: a writer
    // that is still going changes it sooner than this.
    static constexpr int kReloadSettleMs = 250;

    explicit TShownFile(QObject* parent = nullptr);

    // `shown` (read, or failed to be read) is shown from now on: its file and folder are watched
    // against its stamp. A file that changed already while it was being read is reloaded once it
    // has settled.
    void Watch(const TShownPicture& shown);
    // Nothing is shown any more.
    void StopWatching();

    const QString& Path() const { return path_; }
    tqx::PictureKind Kind() const { return kind_; }

signals:
    // The shown file changed and has settled: read it again now.
    void ReloadNow();

private:
    void ShownFileChanged();
    void ReloadTimerTimeout();

    QString path_;
    tqx::PictureKind kind_ = tqx::PictureKind::None;
    TFileStamp loadedStamp_;
    TFileStamp settlingStamp_; // as it was at the last look while waiting for the writer
    QFileSystemWatcher* watcher_;
    QTimer* reloadTimer_;
};
