#include "ThumbnailCache.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QUrl>
#include <exception>
#include <filesystem>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "AtomicFile.h"
#include "FsPath.h"
#include "PngHeader.h"
#include "FileError.h"
#include "ThumbnailPng.h"

namespace {

// The largest entry read: a 256 x 256 PNG of 8-bit RGBA holds 256 KiB of pixels before
// compression, and its text chunks are short; a larger file is not one of ours to trust.
constexpr qint64 kMaxEntryBytes = 1024 * 1024;
// The largest side of an entry taken: the large flavour's.
constexpr int kMaxEntrySide = 256;

#ifndef _WIN32
// The cache's one rule of trust, the freedesktop thumbnail cache's: what it reads or writes is
// this user's own (owned by the effective user), and a folder of it no one else may write to
// (neither group nor others), or another user could have put entries there, or swap them in.
// An entry must be a regular file of this user's (a link is not followed to one).
bool Trusted(const struct stat& st, bool folder)
{
    if (st.st_uid != ::geteuid())
        return false;
    return folder ? S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 : S_ISREG(st.st_mode);
}
#endif

// Whether `folder` and every folder from `root` down to it are trusted (Trusted), those missing
// too when `missingToo` (before they are made); on Windows, where the cache lies in the user's own
// profile, whether they are folders.
bool TrustedFolders(const QString& root, const QString& folder, bool missingToo = false)
{
    for (QString at = folder;; at = QFileInfo(at).path()) {
#ifdef _WIN32
        if (!QFileInfo(at).isDir() && !(missingToo && !QFileInfo::exists(at)))
            return false;
#else
        struct stat st {};
        if (::stat(EncodeName(at).constData(), &st) != 0 ? !(missingToo && errno == ENOENT) : !Trusted(st, true))
            return false;
#endif
        if (at.size() <= root.size())
            return true;
    }
}

// The bytes of the entry at `path`, or none: missing, not a regular file of this user's (Trusted),
// or larger than kMaxEntryBytes. On POSIX it is opened without blocking or following a link, and
// checked on the open file, so a FIFO put where an entry would be (or swapped in after a look)
// never holds the reader up.
std::optional<QByteArray> ReadRegularFile(const QString& path)
{
    QFile file;
#ifdef _WIN32
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
#else
    const int fd = ::open(EncodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !Trusted(st, false))
        return std::nullopt;
#endif
    if (file.size() > kMaxEntryBytes)
        return std::nullopt;
    QByteArray bytes = file.read(kMaxEntryBytes + 1);
    if (bytes.size() > kMaxEntryBytes)
        return std::nullopt;
    return bytes;
}

// The entry at `path` when it is a PNG for `key`, else a null picture.
QImage ReadEntry(const QString& path, const TThumbnailCache::TKey& key)
{
    std::optional<QByteArray> bytes = ReadRegularFile(path);
    if (!bytes)
        return {};
    if (!tqx::PngChunksFit(reinterpret_cast<const std::uint8_t*>(bytes->constData()), std::size_t(bytes->size())))
        return {};
    QBuffer buffer(&*bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    QImageReader reader(&buffer, "PNG");
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxEntrySide || size.height() > kMaxEntrySide)
        return {};
    QImage entry;
    if (!reader.read(&entry) || entry.text(QStringLiteral("Thumb::URI")) != key.Uri ||
        entry.text(QStringLiteral("Thumb::MTime")) != key.MTime)
        return {};
    return entry;
}

// Makes `folder` and each missing folder above it, each 0700 whatever the umask (the thumbnail
// cache's folders, and a missing cache folder, are the user's alone). Folders that are there
// already are left as they are.
bool MakePrivateFolder(const QString& folder)
{
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path target = ToFsPath(folder);
    std::vector<fs::path> missing; // the deepest first
    for (fs::path p = target; !p.empty(); p = p.parent_path()) {
        if (fs::exists(p, ec) || ec)
            break;
        missing.push_back(p);
        if (p == p.parent_path())
            break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
#ifdef _WIN32
        const bool made = fs::create_directory(*it, ec);
#else
        // Made 0700 (less a umask that takes from the owner), then set to 0700 exactly: never
        // open to others in between. Another worker making it at the same time is no failure.
        const bool made = ::mkdir(it->c_str(), S_IRWXU) == 0;
#endif
        if (made)
            fs::permissions(*it, fs::perms::owner_all, fs::perm_options::replace, ec);
    }
    return fs::is_directory(target, ec);
}

// Writes `picture` as the entry of `key` in `folder` (below the cache's `root`; only where each
// folder from the root down is trusted, TrustedFolders) through the thumbnails' one PNG writer, the
// one tqx-thumbnailer writes with: RGBA when the picture has an alpha channel (a texture's that
// carries alpha, a BMP's with an alpha mask), RGB otherwise; the Thumb::URI and Thumb::MTime that
// name the file, and a failure's error text.
bool WriteEntry(const QString& root, const QString& folder, const TThumbnailCache::TKey& key, const QImage& picture,
                const QString& error)
{
    // Nothing is made in a folder that is not trusted, nor written where one is not.
    if (picture.isNull() || !TrustedFolders(root, folder, true) || !MakePrivateFolder(folder) ||
        !TrustedFolders(root, folder))
        return false;
    const bool alpha = picture.hasAlphaChannel();
    // Red-green-blue-alpha bytes on every machine, colour not premultiplied.
    const QImage rgba = picture.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (rgba.isNull())
        return false;
    std::vector<tqx::PngText> texts = {{"Thumb::URI", key.Uri.toStdString()},
                                       {"Thumb::MTime", key.MTime.toStdString()},
                                       {"Software", "TQX Viewer"}};
    if (!error.isEmpty())
        texts.push_back({"X-TQX-Error", error.toStdString()});
    // Not flushed to the disk: a thumbnail lost in a crash is made again.
    tqx::AtomicFileOptions options;
    options.ownerOnly = true;
    options.replaceName = true; // a link planted in the cache is replaced, never written through
    try {
        const std::vector<std::uint8_t> png =
            tqx::EncodeThumbnailPng(rgba.width(), rgba.height(), rgba.constBits(), rgba.bytesPerLine(), alpha, texts);
        tqx::AtomicFile out(ToFsPath(folder + QLatin1Char('/') + key.FileName), options);
        out.Write(png.data(), png.size());
        out.Commit();
    } catch (const std::exception&) { // FileError, or the encoder's want of memory
        return false;
    }
    return true;
}

// Whether this user can open the file at `path` for reading now. A thumbnail that failed where it
// cannot (no permission to read it or a folder on its way, the file gone, no descriptors left)
// failed for the reader or the moment, not for what the file holds.
bool OpensNow(const QString& path)
{
#ifdef _WIN32
    QFile file(path);
    return file.open(QIODevice::ReadOnly);
#else
    const int fd = ::open(EncodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
#endif
}

} // namespace

TThumbnailCache::TThumbnailCache(QString folder)
    : folder_(folder.isEmpty() ? QString() : QDir::cleanPath(folder))
{
}

std::optional<TThumbnailCache::TKey> TThumbnailCache::KeyOf(const QString& path) const
{
    const QFileInfo info(path); // for the path's text only: the file is looked up by its real name
    const QString parent = QDir::cleanPath(info.absolutePath());
    if (folder_.isEmpty() || parent == folder_ || parent.startsWith(folder_ + QLatin1Char('/')))
        return std::nullopt;
    TKey key;
    key.Path = path;
    // The URI of the file's own bytes, as every other program of the desktop names it.
    key.Uri = QString::fromLatin1(UrlOfPath(info.absoluteFilePath()).toEncoded());
    key.MTime = QString::number(FileStatusOf(path).Modified.toSecsSinceEpoch());
    key.FileName = QString::fromLatin1(QCryptographicHash::hash(key.Uri.toUtf8(), QCryptographicHash::Md5).toHex()) +
                   QStringLiteral(".png");
    return key;
}

int TThumbnailCache::FlavourSide(int longest)
{
    return longest <= 128 ? 128 : 256;
}

QString TThumbnailCache::FlavourFolder(int longest) const
{
    return folder_ + (FlavourSide(longest) == 128 ? QStringLiteral("/normal") : QStringLiteral("/large"));
}

QString TThumbnailCache::FailFolder() const
{
    return folder_ + QStringLiteral("/fail/tqxviewer");
}

std::optional<TThumbnail> TThumbnailCache::Find(const TKey& key, int longest) const
{
    if (folder_.isEmpty())
        return std::nullopt;
    if (const QString flavour = FlavourFolder(longest); TrustedFolders(folder_, flavour))
        if (const QImage entry = ReadEntry(flavour + QLatin1Char('/') + key.FileName, key); !entry.isNull())
            return TThumbnail{
                entry.convertToFormat(entry.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32),
                QString()};
    if (const QString fail = FailFolder(); TrustedFolders(folder_, fail))
        if (const QImage failed = ReadEntry(fail + QLatin1Char('/') + key.FileName, key); !failed.isNull())
            return TThumbnail{QImage(), failed.text(QStringLiteral("X-TQX-Error"))};
    return std::nullopt;
}

bool TThumbnailCache::Store(const TKey& key, int longest, const QImage& picture) const
{
    return !folder_.isEmpty() && WriteEntry(folder_, FlavourFolder(longest), key, picture, QString());
}

bool TThumbnailCache::StoreFailure(const TKey& key, const QString& error) const
{
    if (folder_.isEmpty() || !OpensNow(key.Path))
        return false;
    QImage mark(1, 1, QImage::Format_ARGB32);
    mark.fill(Qt::transparent);
    return WriteEntry(folder_, FailFolder(), key, mark, error);
}
