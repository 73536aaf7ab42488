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

TThumbnailMaker::TThumbnailMaker(QObject* parent)
    : TThumbnailMaker(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), parent)
{
}

TThumbnailMaker::TThumbnailMaker(QString cacheFolder, QObject* parent)
    : QObject(parent), cache_(kCacheKiB),
      thumbnailFolder_(cacheFolder.isEmpty() ? QString() : cacheFolder + QStringLiteral("/thumbnails"))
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
    std::shared_ptr<std::atomic<int>> decoded = decoded_;
    const QString folder = thumbnailFolder_;
    pool_.start(
        [this, current, decoded, folder, generation, path, modified, size] {
            if (*current != generation)
                return; // the folder was left
            TThumbnail thumbnail = CachedThumbnail(folder, path, size, *decoded);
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
