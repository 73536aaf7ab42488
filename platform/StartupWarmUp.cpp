#include "StartupWarmUp.h"

#include <QMimeDatabase>

#ifdef TQX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

TStartupWarmUp::TStartupWarmUp()
    : thread_([] {
#ifdef TQX_HAVE_FONTCONFIG
          FcInit(); // the configuration Qt's font database reads with FcInit too
#endif
          static_cast<void>(QMimeDatabase().mimeTypeForName(QStringLiteral("application/octet-stream")));
      })
{
}

TStartupWarmUp::~TStartupWarmUp()
{
    AwaitFonts();
}

void TStartupWarmUp::AwaitFonts()
{
    if (thread_.joinable())
        thread_.join();
}
