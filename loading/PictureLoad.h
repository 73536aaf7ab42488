#pragma once

// The picture loaders of the viewer, without widgets: a texture decoded into a reusable picture,
// and a BMP file through the picture-file library's reader. Each returns what the status bar and
// the pixel inspector show beside the picture; every failure throws with the text the user sees.

#include <QImage>
#include <QString>

#include <cstdint>
#include <string>

#include "TextureFormat.h"

// What a texture load found besides its pixels.
struct TTextureLoad {
    int Width = 0;
    int Height = 0;
    tqx::TChannelBits Channels;
    std::uint64_t PixelOffset = 0; // of the first pixel word in the file
};

// Reads the texture at `path` into `picture` (Format_BGR888): into its own memory when it has the
// size and nobody else holds it (CanReusePicture), else into new memory (NewPicture), the old
// picture's memory released first. A 0-pixel texture gives a null picture. Throws FileError:
// the reader's errors, and NotEnoughMemory "Not enough memory for a picture of W x H pixels". After
// a failure `picture` holds nothing worth showing.
TTextureLoad LoadTexturePicture(const QString& path, QImage& picture);

// A BMP file's picture and the text of its pixel format ("24-bit", "8-bit", ...).
struct TBitmapLoad {
    QImage Picture;
    std::string PixelFormat;
};

// Reads the BMP at `path` through tqx::BmpReader (Format_RGB32, or Format_ARGB32 for a file with
// an alpha mask). Its headers are checked first, and a picture of more pixels than
// tqx::kMaxHeldPixels (Limits.h) is refused before anything is allocated. Throws
// FileError: CannotOpen "Cannot open file PATH", InvalidPicture "Bitmap image is not valid"
// (also for the kinds the reader refuses), PictureSize "Bitmap image of W x H pixels is too
// large", NotEnoughMemory "Not enough memory for a picture of W x H pixels".
TBitmapLoad LoadBitmapPicture(const QString& path);
