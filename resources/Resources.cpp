#include "Resources.h"

#include <QImage>
#include <QImageReader>
#include <QPixmap>

namespace {

QString ArtworkPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(".png"));
}

} // namespace

void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

QString ArtworkSvgPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(".svg"));
}

QIcon ArtworkIcon(QStringView name)
{
    QIcon icon;
    const QString path = ArtworkPath(name);
    const QString twice = path.chopped(4) + QLatin1String("@2x.png");
    for (const QString& file : {path, twice}) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}
