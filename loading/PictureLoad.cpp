#include "PictureLoad.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include "BmpInfo.h"
#include "FsPath.h"
#include "PictureBuffer.h"
#include "TextureError.h"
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
                throw tqx::TextureError(tqx::ErrorCode::NotEnoughMemory,
                                        QStringLiteral("Not enough memory for a picture of %1 x %2 pixels")
                                            .arg(w).arg(h).toStdString());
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
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw tqx::TextureError(tqx::ErrorCode::CannotOpen, tqx::CannotOpenFileMessage(tqx::PathText(ToFsPath(path))));
    const QByteArray head = file.read(qint64(kBmpProbeSize));
    TBmpInfo info;
    if (!ParseBmpInfo(reinterpret_cast<const std::uint8_t*>(head.constData()), size_t(head.size()), info))
        throw tqx::TextureError(tqx::ErrorCode::InvalidPicture, "Bitmap image is not valid");
    // Pixels against the limit's worth of 4-byte pixels: a product of two 31-bit sizes fits in 64 bits,
    // four times it does not.
    if (qint64(info.Width) * info.Height > qint64(kImageAllocationLimitMiB) * 1024 * 1024 / 4)
        throw tqx::TextureError(tqx::ErrorCode::PictureSize, QStringLiteral("Bitmap image of %1 x %2 pixels is too large")
                                                                 .arg(info.Width).arg(info.Height).toStdString());
    file.seek(0);
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);
    QImageReader reader(&file, "bmp");
    QImage picture = reader.read();
    if (picture.isNull())
        throw tqx::TextureError(tqx::ErrorCode::InvalidPicture, "Bitmap image is not valid");
    return {std::move(picture), BmpPixelFormatText(info)};
}
