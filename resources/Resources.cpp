#include "Resources.h"

void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

QString ArtworkPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(TQX_ARTWORK_SUFFIX));
}
