#pragma once

// Thumbnails of textures and BMP files, made by a pool of worker threads and kept in a bounded
// cache. Whoever shows them asks for a file's thumbnail (Find); one not made yet is queued, the
// latest asked first, and Ready is raised on the owner's thread when it is there. A file changed
// since (another modification time) is made again. The rest of a folder can be queued behind them
// (QueueRest): the workers take it in the order given, and only while nothing asked by Find waits.
// The rest is bounded: at most kRestOfFolderLimit files of it between two Cancels (a folder's
// work), the first given, so a folder of 100,000 broken files writes at most that many failure
// entries (about 20 MB at a 4 KiB block each) and not one for every file; those beyond are made
// when they come into view (Find). Cancel drops all queued work at once: the work of a folder that
// was left. The cache keeps about
// 64 MiB of thumbnails, dropping the least recently used; a dropped one is made again when asked.
//
// Thumbnails are shared with the desktop through the freedesktop thumbnail cache (TThumbnailCache);
// each is made by MakeThumbnail.

#include <QCache>
#include <QDateTime>
#include <QImage>
#include <QObject>
#include <QThread>
#include <QString>
#include <QThreadPool>
#include <QHash>
#include <QList>
#include <QSet>
#include <atomic>
#include <memory>

#include "ThumbnailCache.h"
#include "ThumbnailLoad.h"

// The thumbnail sizes offered: the longest side in pixels.
inline constexpr int kSmallestThumbnail = 64;
inline constexpr int kLargestThumbnail = 256;
// The most files of a folder made beyond those asked for in view (QueueRest): a few screenfuls
// of the largest folders most users keep, as thumbnails in the cache a second look finds at once.
inline constexpr int kRestOfFolderLimit = 5000;

// Its thumbnails are premultiplied ARGB, as painting wants them.
class TThumbnailMaker : public QObject {
    Q_OBJECT
public:
    // `cacheFolder`: the user's cache folder ($XDG_CACHE_HOME or ~/.cache); "" caches nothing.
    explicit TThumbnailMaker(QObject* parent = nullptr);
    TThumbnailMaker(QString cacheFolder, QObject* parent);
    ~TThumbnailMaker() override;

    // Thumbnails are made with this longest side (kSmallestThumbnail..kLargestThumbnail); a change drops those made before.
    void SetSize(int longest);
    int Size() const { return size_; }

    // The thumbnail of `path` as it was at `modified`, or nullptr when it is not made yet (then it
    // is queued, unless it already is).
    const TThumbnail* Find(const QString& path, const QDateTime& modified);
    // Queues the thumbnails of `files` not made yet behind everything Find asks for, in this order;
    // only while fewer than kRestOfFolderLimit files were queued so since the last Cancel (a file
    // given again counts once).
    void QueueRest(const QList<std::pair<QString, QDateTime>>& files);
    // Drops the queued work and forgets what was asked for and the rest queued; made thumbnails
    // stay.
    void Cancel();
    // Waits for the workers (tests, and the destructor).
    void WaitForDone();

    // Thumbnails made so far by this maker (each a decode).
    int MadeCount() const { return made_; }
    // Files decoded so far (thumbnails not found in the cache).
    int DecodeCount() const { return *decoded_; }
    // Kilobytes of thumbnails held now, and at most.
    int HeldKiB() const { return int(cache_.totalCost()); }
    int MaxHeldKiB() const { return int(cache_.maxCost()); }
    int ThreadCount() const { return pool_.maxThreadCount(); }

signals:
    void Ready(const QString& path);
    // A worker took the file's job: raised on the owner's thread in the order the jobs were taken
    // (which, unlike the order they are Ready in, does not depend on how the threads are scheduled).
    void Taken(const QString& path);

private:
    struct TJob;
    struct TQueue; // the work the threads share

    void Push(const QString& path, const QDateTime& modified, bool inView);
    void Work();
    void Deliver(int generation, const QString& path, const QDateTime& modified, int size,
                 const TThumbnail& thumbnail);

    // A queued file: whether a worker took it, and whether Find has asked for it.
    struct TPending {
        std::shared_ptr<std::atomic<bool>> Taken;
        bool InView = false;
    };

    QThreadPool pool_;
    std::unique_ptr<TQueue> queue_;
    QCache<QString, std::pair<QDateTime, TThumbnail>> cache_; // by path; cost in kilobytes
    QHash<QString, TPending> pending_;                        // by path: queued, not delivered yet
    QSet<QString> restQueued_;                                // the files QueueRest took since Cancel
    std::shared_ptr<std::atomic<int>> decoded_ = std::make_shared<std::atomic<int>>(0);
    const TThumbnailCache desktopCache_; // <cache folder>/thumbnails
    int size_ = 128;
    int made_ = 0;
};
