// Fuzz target: the freedesktop thumbnail cache's reader (TThumbnailCache). The input is a cached
// PNG of one small texture: its first byte picks where it is stored (even: the thumbnails'
// folder, odd: the failures' folder), the rest is the file. A file whose Thumb::URI and
// Thumb::MTime match the texture is found (its picture, or its error text); any other is not, and
// is replaced by a thumbnail made from the texture, as the window's thumbnail maker does. The seeds in fuzz/corpus/thumbcache
// (made by make_thumbcache_corpus.py) match the texture as this target places it:
// <temporary folder>/tqx-fuzz-thumbcache/p.tqx, modified at 1000000000 s.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <QCryptographicHash>
#include <QFileInfo>
#include <QUrl>

#include "FsPath.h"
#include "ThumbnailCache.h"
#include "ThumbnailLoad.h"

namespace {

struct Place {
    std::filesystem::path thumbnails; // the thumbnail cache's root
    std::filesystem::path picture;    // the texture the cache files are about
    std::string file;                 // its cache file's name
};

bool WriteFile(const std::filesystem::path& path, const void* data, std::size_t size)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written;
}

// The folders and the texture, made once: a 2 x 2 texture (version 1, 5-6-5), its time fixed so
// that the seeds' Thumb::MTime matches.
const Place& SetUp()
{
    static const Place place = [] {
        Place p;
        const std::filesystem::path root = std::filesystem::temp_directory_path() / "tqx-fuzz-thumbcache";
        p.thumbnails = root / "thumbnails";
        p.picture = root / "p.tqx";
        std::error_code ec;
        std::filesystem::create_directories(p.thumbnails / "normal", ec);
        std::filesystem::create_directories(p.thumbnails / "fail" / "tqxviewer", ec);
        // The cache reads only folders no one else may write to, whatever the umask made them.
        for (const auto& folder : {p.thumbnails, p.thumbnails / "normal", p.thumbnails / "fail",
                                   p.thumbnails / "fail" / "tqxviewer"})
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
        const std::uint8_t texture[] = {1, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 5, 0, 0, 0, 6, 0, 0, 0,
                                        5, 0, 0, 0, 0, 0, 0, 0, 0x1f, 0, 0xe0, 0x07, 0, 0xf8, 0xff, 0xff};
        WriteFile(p.picture, texture, sizeof texture);
        std::filesystem::last_write_time(
            p.picture, std::chrono::file_clock::from_sys(std::chrono::sys_seconds(std::chrono::seconds(1000000000))),
            ec);
        const QString path = QFileInfo(FromFsPath(p.picture)).absoluteFilePath();
        const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
        p.file = QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex().toStdString() + ".png";
        return p;
    }();
    return place;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const Place& place = SetUp();
    const std::filesystem::path folder =
        (data[0] & 1) ? place.thumbnails / "fail" / "tqxviewer" : place.thumbnails / "normal";
    std::error_code ec;
    std::filesystem::remove(place.thumbnails / "normal" / place.file, ec);
    std::filesystem::remove(place.thumbnails / "fail" / "tqxviewer" / place.file, ec);
    if (!WriteFile(folder / place.file, data + 1, size - 1))
        return 0;
    const TThumbnailCache cache(FromFsPath(place.thumbnails));
    const auto key = cache.KeyOf(FromFsPath(place.picture));
    if (!key)
        __builtin_trap(); // the texture lies outside the cache's folder
    const int side = TThumbnailCache::FlavourSide(100);
    if (const auto found = cache.Find(*key, 100)) {
        // Whatever an entry holds, the thumbnail made of it is never larger than asked for.
        const QImage fitted = FitThumbnail(found->Picture, 100);
        if (fitted.width() > 100 || fitted.height() > 100)
            __builtin_trap();
        return 0;
    }
    // Not found: replaced by a thumbnail made from the texture, as the window's maker does. (The
    // folder is shared by every run of this target, so what another run stores is not asserted.)
    const TThumbnail made = MakeThumbnail(FromFsPath(place.picture), side);
    if (!made.Picture.isNull())
        cache.Store(*key, 100, made.Picture);
    return 0;
}
