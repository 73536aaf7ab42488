#include "ThumbnailMaker.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QUrl>
#include <QMetaObject>
#include <QRunnable>
#include <algorithm>
#include <deque>
#include <exception>
#include <mutex>
#include <vector>

#include "AtomicFile.h"
#include "FsPath.h"
#include "PictureLoad.h"
#include "ScaledRows.h"
#include "TextureReader.h"

namespace {

// The cache holds about this many kilobytes of thumbnails.
constexpr int kCacheKiB = 64 * 1024;

// The PNG quality of the thumbnail cache's files: zlib's fastest level. Qt's default level took
// five times as long for a file a fifth smaller (128 x 128: 7.3 ms and 13.6 KB against 1.5 ms
// and 16.6 KB).
constexpr int kPngQuality = 80;

QImage TextureThumbnail(const QString& path, int longest)
{
    tqx::TextureReader reader(ToFsPath(path));
    const tqx::PictureSize size = tqx::FitWithin({reader.Width(), reader.Height()}, longest);
    if (size.Width < 1 || size.Height < 1)
        return {};
    QImage picture(size.Width, size.Height, QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Bgra, picture.bits(), picture.bytesPerLine());
    return picture;
}

QImage BitmapThumbnail(const QString& path, int longest)
{
    const QImage picture = LoadBitmapPicture(path).Picture;
    if (picture.width() <= longest && picture.height() <= longest)
        return picture;
    return picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace

TThumbnail MakeThumbnail(const QString& path, int longest)
{
    TThumbnail thumbnail;
    try {
        thumbnail.Picture = path.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive)
                                ? BitmapThumbnail(path, longest)
                                : TextureThumbnail(path, longest);
        if (thumbnail.Picture.isNull())
            thumbnail.Error = QStringLiteral("The picture has no pixels");
    } catch (const std::exception& e) {
        thumbnail.Picture = QImage();
        thumbnail.Error = QString::fromLocal8Bit(e.what());
    }
    return thumbnail;
}

namespace {

bool WriteCacheFile(const QString& folder, const QString& file, QImage picture, const QString& uri,
                    const QString& mtime, const QString& error)
{
    if (!QDir().mkpath(folder))
        return false;
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    picture.setText(QStringLiteral("Thumb::URI"), uri);
    picture.setText(QStringLiteral("Thumb::MTime"), mtime);
    picture.setText(QStringLiteral("Software"), QStringLiteral("TQX Viewer"));
    if (!error.isEmpty())
        picture.setText(QStringLiteral("X-TQX-Error"), error);
    QByteArray png;
    QBuffer buffer(&png);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG", kPngQuality))
        return false;
    // Not flushed to the disk: a thumbnail lost in a crash is made again.
    tqx::AtomicFileOptions options;
    options.ownerOnly = true;
    try {
        tqx::AtomicFile out(ToFsPath(folder + QLatin1Char('/') + file), options);
        out.Write(png.constData(), std::size_t(png.size()));
        out.Commit();
    } catch (const tqx::TextureError&) {
        return false;
    }
    return true;
}

} // namespace

TThumbnail CachedThumbnail(const QString& thumbnailFolder, const QString& path, int longest,
                           std::atomic<int>& decoded)
{
    const QFileInfo info(path);
    const QString root = QDir::cleanPath(thumbnailFolder);
    const bool cacheable = !root.isEmpty() && !QDir::cleanPath(info.absolutePath()).startsWith(root + QLatin1Char('/')) &&
                           QDir::cleanPath(info.absolutePath()) != root;
    if (!cacheable) {
        ++decoded;
        return MakeThumbnail(path, longest);
    }
    const int flavourSide = longest <= 128 ? 128 : 256;
    const QString flavour = root + (flavourSide == 128 ? QStringLiteral("/normal") : QStringLiteral("/large"));
    const QString failFolder = root + QStringLiteral("/fail/tqxviewer");
    const QString uri = QString::fromLatin1(QUrl::fromLocalFile(info.absoluteFilePath()).toEncoded());
    const QString mtime = QString::number(info.lastModified().toSecsSinceEpoch());
    const QString file =
        QString::fromLatin1(QCryptographicHash::hash(uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
        QStringLiteral(".png");
    auto fits = [longest](QImage picture) {
        if (picture.width() > longest || picture.height() > longest)
            picture = picture.scaled(longest, longest, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        return picture;
    };
    auto matches = [&](const QImage& cached) {
        return !cached.isNull() && cached.text(QStringLiteral("Thumb::URI")) == uri &&
               cached.text(QStringLiteral("Thumb::MTime")) == mtime;
    };
    if (const QImage cached(flavour + QLatin1Char('/') + file); matches(cached))
        return {fits(cached.convertToFormat(QImage::Format_ARGB32)), QString()};
    if (const QImage failed(failFolder + QLatin1Char('/') + file); matches(failed))
        return {QImage(), failed.text(QStringLiteral("X-TQX-Error"))};
    ++decoded;
    TThumbnail made = MakeThumbnail(path, flavourSide);
    if (made.Picture.isNull()) {
        QImage mark(1, 1, QImage::Format_ARGB32);
        mark.fill(Qt::transparent);
        WriteCacheFile(failFolder, file, mark, uri, mtime, made.Error);
        return made;
    }
    WriteCacheFile(flavour, file, made.Picture, uri, mtime, QString());
    made.Picture = fits(made.Picture);
    return made;
}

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
      thumbnailFolder_(cacheFolder.isEmpty() ? QString() : cacheFolder + QStringLiteral("/thumbnails"))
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
    for (const auto& [path, modified] : files)
        if (!cache_.contains(path))
            Push(path, modified, false);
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
        }
        TThumbnail thumbnail = CachedThumbnail(thumbnailFolder_, job.Path, job.Size, *decoded_);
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
}

void TThumbnailMaker::WaitForDone()
{
    pool_.waitForDone();
}
