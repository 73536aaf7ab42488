#include "ShownPicture.h"

#include <QElapsedTimer>

#include <exception>

#include "FsPath.h"
#include "PictureLoad.h"
#include "PixelConvert.h"

TFileStamp TFileStamp::Of(const QString& path)
{
    const TFileStatus status = FileStatusOf(path);
    if (!status.IsFile)
        return {};
    return {true, status.Size, status.Modified};
}

TShownPicture LoadShownPicture(const QString& path, tqx::PictureKind kind, QImage& picture,
                               const std::function<void(const TShownPicture&)>& ready)
{
    QElapsedTimer clock;
    clock.start();
    TShownPicture shown;
    shown.Path = path;
    shown.Kind = kind;
    shown.Stamp = TFileStamp::Of(path);
    try {
        if (kind == tqx::PictureKind::Texture) {
            const TTextureLoad loaded = LoadTexturePicture(path, picture);
            shown.Width = loaded.Width;
            shown.Height = loaded.Height;
            shown.Channels = loaded.Channels;
            shown.Format = QString::fromStdString(tqx::DescribeChannels(loaded.Channels));
        } else if (kind == tqx::PictureKind::Bitmap) {
            TBitmapLoad loaded = LoadBitmapPicture(path);
            picture = std::move(loaded.Picture);
            shown.Width = picture.width();
            shown.Height = picture.height();
            shown.Format = QString::fromStdString(loaded.PixelFormat);
        } else {
            return shown; // not a picture: nothing read, nothing to report
        }
        if (ready)
            ready(shown);
    } catch (const std::exception& e) {
        shown.Error = QString::fromUtf8(e.what());
        if (shown.Error.isEmpty())
            shown.Error = QStringLiteral("Error");
    }
    shown.ElapsedMs = clock.elapsed();
    return shown;
}
