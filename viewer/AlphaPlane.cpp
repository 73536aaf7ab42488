#include "AlphaPlane.h"

#include <exception>

#include "FsPath.h"
#include "TextureReader.h"
#include "TextureWords.h"

QImage ReadShownAlphaPlane(const TShownPicture& texture)
{
    const TShownPicture& t = texture;
    if (!t.IsTexture() || t.Channels.AlphaBits <= 0 || t.Width <= 0 || t.Height <= 0)
        return QImage();
    try {
        tqx::TextureReader reader(ToFsPath(t.Path));
        if (reader.Width() != t.Width || reader.Height() != t.Height)
            return QImage();
        QImage plane(t.Width, t.Height, QImage::Format_Grayscale8);
        if (plane.isNull())
            return QImage();
        tqx::ReadAlphaPlane(reader, plane.bits(), plane.bytesPerLine());
        return plane;
    } catch (const std::exception&) {
        return QImage(); // the file changed under us; the reload that follows reads the plane again
    }
}
