#pragma once

// The freedesktop thumbnail cache, shared with the desktop's other programs: <cache
// folder>/thumbnails/normal for thumbnails of up to 128 pixels, large for up to 256, each a PNG
// named after the MD5 of the file's URI whose Thumb::URI and Thumb::MTime say which file, as it
// was when, it shows; failures as a 1-pixel PNG under fail/tqxviewer with the error text. Entries
// are written by the PNG writer tqx-thumbnailer writes with (EncodeThumbnailPng), so a texture's
// entry is the same picture whichever of the two made it; they are written atomically, the files
// 0600 and every folder the cache makes 0700 (whatever the umask). Only regular files are read,
// opened so that a FIFO cannot hold the reader up, and none larger than a thumbnail can be. Files
// inside the thumbnail folder itself are not cached.
//
// It trusts only its owner, as freedesktop's thumbnail standard asks: a folder of it
// (thumbnails/, normal/, large/, fail/, fail/tqxviewer) that is not the user's own or that its
// group or others may write to is neither read nor written (its thumbnails are then made in memory
// alone), and an entry that is not a regular file of the user's own (another user's, a symbolic
// link) is ignored. The one rule is Trusted in ThumbnailCache.cpp.
//
// A failure is stored only for a file the user can open now: one that failed for want of
// permission (EACCES) or because it went away is tried again the next time, not recorded as
// broken. One failure entry is a 1-pixel PNG of about 250 bytes (its texts the most of it); on the
// disk it takes a block of the file system (4 KiB on ext4), so how many are written is bounded by
// the maker (TThumbnailMaker: the rest of a folder beyond the cells in view, at most
// kRestOfFolderLimit files).
//
// Safe to use from several threads at once: it holds nothing but its folder.

#include <QImage>
#include <QString>
#include <optional>

#include "ThumbnailLoad.h"

class TThumbnailCache {
public:
    // `folder`: the thumbnail folder (<cache folder>/thumbnails); "" caches nothing.
    explicit TThumbnailCache(QString folder);

    // What names a file's entries, taken once before the file is read: a file changed while its
    // thumbnail is made is stored under the older time, and so made again when next asked for.
    struct TKey {
        QString Path;     // the path KeyOf was given
        QString Uri;      // file:// URI of the absolute path
        QString MTime;    // modification time, seconds since the epoch
        QString FileName; // MD5 of the URI in hex, ".png"
    };
    // The key of the file at `path`, or none when it is not cached (no folder, or a file inside it).
    std::optional<TKey> KeyOf(const QString& path) const;

    // The longest side of the entries a thumbnail of `longest` pixels is taken from: 128 or 256.
    static int FlavourSide(int longest);

    // The entry of `key` for thumbnails of `longest` pixels (as stored: up to FlavourSide(longest);
    // ARGB32 when the PNG has alpha, RGB32 otherwise, whichever program wrote it), else its
    // failure (a null picture with the error), else none.
    std::optional<TThumbnail> Find(const TKey& key, int longest) const;
    // Store `picture`, made at FlavourSide(longest): RGBA when it has an alpha channel, RGB
    // otherwise. Or a failure's `error`, unless the file does not open now (the reader's failure,
    // not the file's). False when nothing was written (an untrusted folder among them).
    bool Store(const TKey& key, int longest, const QImage& picture) const;
    bool StoreFailure(const TKey& key, const QString& error) const;

private:
    QString FlavourFolder(int longest) const;
    QString FailFolder() const;

    QString folder_; // cleaned, "" for none
};
