#include "PictureLoad.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <bit>
#include <cstdint>

#include "BmpInfo.h"
#include "BmpReader.h"
#include "FsPath.h"
#include "Limits.h"
#include "PictureBuffer.h"
#include "FileError.h"
#include "TextureReader.h"

TTextureLoad LoadTexturePicture(const QString& path, QImage& picture)
{
    tqx::TextureReader reader(ToFsPath(path));
    const int w = reader.Width();
    const int h = reader.Height();
    // The reader has checked the header and that the file holds every pixel it claims, so the
    // picture is sized only now, and the pixels go straight into its rows.
    if (w > 0 && h > 0) {
        if (CanReusePicture(picture, w, h)) {
            reader.ReadRows(0, h, picture.bits(), picture.bytesPerLine());
        } else {
            picture = QImage(); // the old picture's memory goes before the new one is taken
            QImage fresh = NewPicture(w, h);
            if (fresh.isNull())
                throw tqx::NotEnoughMemoryError(w, h);
            reader.ReadRows(0, h, fresh.bits(), fresh.bytesPerLine());
            picture = std::move(fresh);
        }
    } else {
        picture = QImage(w, h, QImage::Format_BGR888);
    }
    return {w, h, reader.Channels(), reader.PixelOffset()};
}

TBitmapLoad LoadBitmapPicture(const QString& path)
{
    // The file is opened and its headers parsed once, by the picture-file library's reader (the
    // converter's own); the size they state is held against the viewer's limit before the reader
    // checks the rest, reads the palette or anything is allocated for the picture.
    tqx::BmpHead head = tqx::ReadBmpHead(ToFsPath(path));
    const tqx::TBmpInfo info = head.info;
    // A product of two 31-bit sizes fits in 64 bits.
    if (std::uint64_t(info.Width) * std::uint64_t(info.Height) > tqx::kMaxHeldPixels)
        throw tqx::FileError(tqx::ErrorCode::PictureSize, QStringLiteral("Bitmap image of %1 x %2 pixels is too large")
                                                                 .arg(info.Width).arg(info.Height).toStdString());
    // Every valid BMP, read straight into the picture's rows. What the reader refuses to encode,
    // the viewer cannot show either.
    QImage picture;
    try {
        tqx::BmpReader reader(std::move(head));
        picture = NewPicture(reader.Width(), reader.Height(),
                             reader.HasAlpha() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        if (picture.isNull())
            throw tqx::NotEnoughMemoryError(reader.Width(), reader.Height());
        reader.ReadRows(0, reader.Height(), picture.bits(), picture.bytesPerLine());
    } catch (const tqx::FileError& e) {
        if (e.Code() == tqx::ErrorCode::CannotOpen || e.Code() == tqx::ErrorCode::NotEnoughMemory)
            throw;
        throw tqx::FileError(tqx::ErrorCode::InvalidPicture, "Bitmap image is not valid");
    }
    // The reader gives blue-green-red-alpha bytes, which is what (A)RGB32 holds on a little-endian
    // machine; on a big-endian one each pixel's bytes are turned around.
    if constexpr (std::endian::native == std::endian::big) {
        for (int y = 0; y < picture.height(); ++y) {
            auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
            for (int x = 0; x < picture.width(); ++x)
                row[x] = (row[x] >> 24) | (row[x] >> 8 & 0xFF00) | (row[x] << 8 & 0xFF0000) | (row[x] << 24);
        }
    }
    return {std::move(picture), tqx::BmpPixelFormatText(info)};
}
