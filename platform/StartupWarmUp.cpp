#include "StartupWarmUp.h"

#include <QBuffer>
#include <QImageReader>
#include <QMimeDatabase>

#ifdef TQX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

TStartupWarmUp::TStartupWarmUp()
    : early_([] {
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
    if (plugins_.joinable())
        plugins_.join();
}

void TStartupWarmUp::AwaitFonts()
{
    if (early_.joinable())
        early_.join();
}

void TStartupWarmUp::AfterApplication()
{
    if (plugins_.joinable())
        return;
    plugins_ = std::thread([] {
        // Nothing to read: the question to every plugin whether it reads PNG files is what loads it.
        QBuffer empty;
        empty.open(QIODevice::ReadOnly);
        static_cast<void>(QImageReader(&empty, "png").canRead());
    });
}
