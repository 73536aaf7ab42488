#include "ThumbnailLoad.h"

#include <exception>

#include "FsPath.h"
#include "PictureFile.h"
#include "PictureLoad.h"
#include "ScaledRows.h"
#include "TextureReader.h"

namespace {

QImage TextureThumbnail(const QString& path, int longest)
{
    tqx::TextureReader reader(ToFsPath(path));
    const tqx::PictureSize size = tqx::FitWithin({reader.Width(), reader.Height()}, longest);
    if (size.Width < 1 || size.Height < 1)
        return {};
    QImage picture(size.Width, size.Height, QImage::Format_ARGB32);
    if (picture.isNull())
        return {};
    // Without alpha every alpha byte is 255 (ReadScaledRows), as RGB32 wants them: the picture is
    // then stored in the thumbnail cache as RGB, as tqx-thumbnailer writes it.
    if (!tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Bgra, picture.bits(), picture.bytesPerLine()))
        picture.reinterpretAsFormat(QImage::Format_RGB32);
    return picture;
}

} // namespace

QImage FitThumbnail(const QImage& picture, int longest)
{
    const tqx::PictureSize size = tqx::FitWithin({picture.width(), picture.height()}, longest);
    if (size.Width == picture.width() && size.Height == picture.height())
        return picture;
    return picture.scaled(size.Width, size.Height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

TThumbnail MakeThumbnail(const QString& path, int longest)
{
    TThumbnail thumbnail;
    try {
        thumbnail.Picture = tqx::KindOf(ToFsPath(path)) == tqx::PictureKind::Bitmap
                                ? FitThumbnail(LoadBitmapPicture(path).Picture, longest)
                                : TextureThumbnail(path, longest);
        if (thumbnail.Picture.isNull())
            thumbnail.Error = QStringLiteral("The picture has no pixels");
    } catch (const std::exception& e) {
        thumbnail.Picture = QImage();
        thumbnail.Error = QString::fromLocal8Bit(e.what());
    }
    return thumbnail;
}
