#include "Resources.h"

#include <QtCore/qglobal.h>

void InitResources()
{
    Q_INIT_RESOURCE(resources);
}
