#include "ThumbnailMaker.h"

#include <QFileInfo>
#include <QMetaObject>
#include <QRunnable>
#include <algorithm>
#include <exception>

#include "FsPath.h"
#include "PictureLoad.h"
#include "ScaledRows.h"
#include "TextureReader.h"

namespace {

// The cache holds about this many kilobytes of thumbnails.
constexpr int kCacheKiB = 64 * 1024;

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

TThumbnailMaker::TThumbnailMaker(QObject* parent)
    : QObject(parent), cache_(kCacheKiB)
{
    pool_.setMaxThreadCount(std::max(1, QThread::idealThreadCount() - 1));
}

TThumbnailMaker::~TThumbnailMaker()
{
    Cancel();
    WaitForDone();
}

void TThumbnailMaker::SetSize(int longest)
{
    longest = std::clamp(longest, 64, 256);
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
    if (queued_.contains(path))
        return nullptr;
    queued_.insert(path);
    const int generation = *generation_;
    const int size = size_;
    std::shared_ptr<std::atomic<int>> current = generation_;
    pool_.start(
        [this, current, generation, path, modified, size] {
            if (*current != generation)
                return; // the folder was left
            TThumbnail thumbnail = MakeThumbnail(path, size);
            if (*current != generation)
                return;
            QMetaObject::invokeMethod(
                this, [this, generation, path, modified, size, thumbnail] {
                    Deliver(generation, path, modified, size, thumbnail);
                },
                Qt::QueuedConnection);
        },
        ++priority_);
    return nullptr;
}

void TThumbnailMaker::Deliver(int generation, const QString& path, const QDateTime& modified, int size,
                              const TThumbnail& thumbnail)
{
    if (generation != *generation_ || size != size_)
        return;
    queued_.remove(path);
    ++made_;
    const int cost = std::max(1, int(thumbnail.Picture.sizeInBytes() / 1024));
    cache_.insert(path, new std::pair<QDateTime, TThumbnail>(modified, thumbnail), cost);
    emit Ready(path);
}

void TThumbnailMaker::Cancel()
{
    ++*generation_;
    pool_.clear();
    queued_.clear();
    priority_ = 0;
}

void TThumbnailMaker::WaitForDone()
{
    pool_.waitForDone();
}
