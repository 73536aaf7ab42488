#pragma once

// The record of what the picture pane shows (or failed to show): the file, what kind of picture it
// was read as, how the file looked when loading started, the picture's size and format text, the
// time the load took and its error. One load procedure makes it for either kind; the window shows
// it, the live reload watches its stamp, the pixel inspector and the alpha views read its file again.

#include <QDateTime>
#include <QImage>
#include <QString>

#include <functional>

#include "PictureFile.h"
#include "TextureFormat.h"

// A file's existence, size and modification time: what tells a file changed since it was read.
struct TFileStamp {
    bool Exists = false;
    qint64 Size = -1;
    QDateTime Modified;
    bool operator==(const TFileStamp&) const = default;

    static TFileStamp Of(const QString& path); // none (Exists false) for a folder or nothing
};

struct TShownPicture {
    QString Path;                                   // "" when nothing was loaded
    tqx::PictureKind Kind = tqx::PictureKind::None; // the loader that read it
    TFileStamp Stamp;                               // the file as it was when loading started
    int Width = 0;
    int Height = 0;
    QString Format;             // a texture's layout description, a BMP's pixel-format text
    tqx::TChannelBits Channels; // a texture's layout
    qint64 ElapsedMs = 0;       // from the start of the load until the picture was ready
    QString Error;              // the failure's message, "" after a success

    bool Failed() const { return !Error.isEmpty(); }
    // A texture is shown: its stored words can be read again from Path.
    bool IsTexture() const { return Kind == tqx::PictureKind::Texture && !Failed(); }
};

// Reads `path` with the loader of `kind` (Texture: LoadTexturePicture, into `picture`'s own memory
// where it can; Bitmap: LoadBitmapPicture) and calls `ready` with the record so far once the
// picture is in, before the elapsed time is read (the window shows the picture there). Every
// failure is caught: the record then carries the message and `picture` holds nothing worth showing.
TShownPicture LoadShownPicture(const QString& path, tqx::PictureKind kind, QImage& picture,
                               const std::function<void(const TShownPicture&)>& ready = {});
