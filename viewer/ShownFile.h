#pragma once

// The file the main window shows (or failed to show) and its live reload: the path, which loader
// read it, how it looked when loading started, and a watch on it and its folder. A change that has
// settled (the file the same for kReloadSettleMs) and differs from what was loaded asks for a
// reload.

#include <QDateTime>
#include <QObject>
#include <QString>

class QFileSystemWatcher;
class QTimer;

class TShownFile : public QObject {
    Q_OBJECT
public:
    // How long a changed file must stay the same (size and time) before it is read again: a writer
    // that is still going changes it sooner than this.
    static constexpr int kReloadSettleMs = 250;

    struct TFileStamp {
        bool Exists = false;
        qint64 Size = -1;
        QDateTime Modified;
        bool operator==(const TFileStamp&) const = default;
    };
    static TFileStamp StampOf(const QString& path);

    explicit TShownFile(QObject* parent = nullptr);

    // `path` is shown from now on, read by the texture loader or the BMP one; it (and its folder,
    // which sees a file replaced or made again) is watched, and its stamp taken.
    void Watch(const QString& path, bool texture);
    // Nothing is shown any more.
    void StopWatching();

    const QString& Path() const { return path_; }
    bool IsTexture() const { return isTexture_; }
    // The shown file as it was when loading started.
    const TFileStamp& LoadedStamp() const { return loadedStamp_; }

signals:
    // The shown file changed and has settled: read it again now.
    void ReloadNow();

private:
    void ShownFileChanged();
    void ReloadTimerTimeout();

    QString path_;
    bool isTexture_ = false;
    TFileStamp loadedStamp_;
    TFileStamp settlingStamp_; // as it was at the last look while waiting for the writer
    QFileSystemWatcher* watcher_;
    QTimer* reloadTimer_;
};
