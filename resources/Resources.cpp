#include "Resources.h"

void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

QString ArtworkPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(".png"));
}

QString ArtworkSvgPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(".svg"));
}
