#include "ThumbnailMaker.h"

#include <QStandardPaths>
#include <QMetaObject>
#include <QRunnable>
#include <algorithm>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

namespace {

// The cache holds about this many kilobytes of thumbnails.
constexpr int kCacheKiB = 64 * 1024;

// The thumbnail of `path` through the desktop's cache: an entry there is fitted to `longest`;
// else the file is read (counted in `decoded`) at the entries' size and the result stored.
TThumbnail CachedThumbnail(const TThumbnailCache& cache, const QString& path, int longest, std::atomic<int>& decoded)
{
    const std::optional<TThumbnailCache::TKey> key = cache.KeyOf(path);
    if (!key) {
        ++decoded;
        return MakeThumbnail(path, longest);
    }
    if (std::optional<TThumbnail> found = cache.Find(*key, longest)) {
        found->Picture = FitThumbnail(found->Picture, longest);
        return std::move(*found);
    }
    ++decoded;
    TThumbnail made = MakeThumbnail(path, TThumbnailCache::FlavourSide(longest));
    if (made.Picture.isNull()) {
        cache.StoreFailure(*key, made.Error);
        return made;
    }
    cache.Store(*key, longest, made.Picture);
    made.Picture = FitThumbnail(made.Picture, longest);
    return made;
}

} // namespace

// A file to make, as it was asked for.
struct TThumbnailMaker::TJob {
    QString Path;
    QDateTime Modified;
    int Size = 0;
    int Generation = 0;
    std::shared_ptr<std::atomic<bool>> Taken; // shared by the copies of a job queued twice
};

// The queues the workers take their jobs from. A job is asked for in view (Find: the latest first)
// or is the rest of a folder (in its order, only when nothing in view waits). A file of the rest
// that comes into view is queued again in view; whichever copy a worker takes first marks the
// other taken. At most the pool's thread count of workers run, each until both queues are empty.
struct TThumbnailMaker::TQueue {
    std::mutex Lock;
    std::vector<TJob> InView; // taken from the back
    std::deque<TJob> Rest;    // taken from the front
    int Workers = 0;
    std::atomic<int> Generation{0}; // raised by Cancel: jobs of an older one are dropped
};

TThumbnailMaker::TThumbnailMaker(QObject* parent)
    : TThumbnailMaker(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), parent)
{
}

TThumbnailMaker::TThumbnailMaker(QString cacheFolder, QObject* parent)
    : QObject(parent), queue_(std::make_unique<TQueue>()), cache_(kCacheKiB),
      desktopCache_(cacheFolder.isEmpty() ? QString() : cacheFolder + QStringLiteral("/thumbnails"))
{
    // A core left to the window's thread, so that it never waits for the workers.
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

TThumbnailMaker::~TThumbnailMaker()
{
    Cancel();
    WaitForDone();
}

void TThumbnailMaker::SetSize(int longest)
{
    longest = std::clamp(longest, kSmallestThumbnail, kLargestThumbnail);
    if (longest == size_)
        return;
    size_ = longest;
    Cancel();
    cache_.clear();
}

const TThumbnail* TThumbnailMaker::Find(const QString& path, const QDateTime& modified)
{
    if (const auto* entry = cache_.object(path); entry && entry->first == modified)
        return &entry->second;
    Push(path, modified, true);
    return nullptr;
}

void TThumbnailMaker::QueueRest(const QList<std::pair<QString, QDateTime>>& files)
{
    for (const auto& [path, modified] : files) {
        if (cache_.contains(path))
            continue;
        if (!restQueued_.contains(path)) {
            if (restQueued_.size() >= kRestOfFolderLimit)
                continue;
            restQueued_.insert(path);
        }
        Push(path, modified, false);
    }
}

void TThumbnailMaker::Push(const QString& path, const QDateTime& modified, bool inView)
{
    std::shared_ptr<std::atomic<bool>> taken;
    if (auto it = pending_.find(path); it != pending_.end()) {
        if (!inView || it->InView)
            return; // queued already
        it->InView = true;
        taken = it->Taken;
    } else {
        taken = std::make_shared<std::atomic<bool>>(false);
        pending_.insert(path, {taken, inView});
    }
    TJob job{path, modified, size_, queue_->Generation, std::move(taken)};
    bool start = false;
    {
        const std::lock_guard lock(queue_->Lock);
        if (inView)
            queue_->InView.push_back(std::move(job));
        else
            queue_->Rest.push_back(std::move(job));
        if (queue_->Workers < pool_.maxThreadCount()) {
            ++queue_->Workers;
            start = true;
        }
    }
    if (start)
        pool_.start([this] { Work(); });
}

// On a worker thread: makes thumbnails until no job is left. It touches only the shared queue and
// what never changes after construction; the destructor waits for it.
void TThumbnailMaker::Work()
{
    TQueue& queue = *queue_;
    for (;;) {
        TJob job;
        {
            const std::lock_guard lock(queue.Lock);
            bool found = false;
            while (!found && (!queue.InView.empty() || !queue.Rest.empty())) {
                if (!queue.InView.empty()) {
                    job = std::move(queue.InView.back());
                    queue.InView.pop_back();
                } else {
                    job = std::move(queue.Rest.front());
                    queue.Rest.pop_front();
                }
                found = job.Generation == queue.Generation && !job.Taken->exchange(true);
            }
            if (!found) {
                --queue.Workers;
                return;
            }
            // Posted while the queue is held, so that the owner hears of the jobs in their order.
            QMetaObject::invokeMethod(this, [this, path = job.Path] { emit Taken(path); }, Qt::QueuedConnection);
        }
        TThumbnail thumbnail = CachedThumbnail(desktopCache_, job.Path, job.Size, *decoded_);
        if (job.Generation != queue.Generation)
            continue; // the folder was left meanwhile
        // In the form the screen takes without a conversion at every paint.
        thumbnail.Picture.convertTo(QImage::Format_ARGB32_Premultiplied);
        QMetaObject::invokeMethod(
            this,
            [this, job = std::move(job), thumbnail = std::move(thumbnail)] {
                Deliver(job.Generation, job.Path, job.Modified, job.Size, thumbnail);
            },
            Qt::QueuedConnection);
    }
}

void TThumbnailMaker::Deliver(int generation, const QString& path, const QDateTime& modified, int size,
                              const TThumbnail& thumbnail)
{
    if (generation != queue_->Generation || size != size_)
        return;
    pending_.remove(path);
    ++made_;
    const int cost = std::max(1, int(thumbnail.Picture.sizeInBytes() / 1024));
    cache_.insert(path, new std::pair<QDateTime, TThumbnail>(modified, thumbnail), cost);
    emit Ready(path);
}

void TThumbnailMaker::Cancel()
{
    {
        const std::lock_guard lock(queue_->Lock);
        queue_->InView.clear();
        queue_->Rest.clear();
        ++queue_->Generation;
    }
    pending_.clear();
    restQueued_.clear();
}

void TThumbnailMaker::WaitForDone()
{
    pool_.waitForDone();
}
