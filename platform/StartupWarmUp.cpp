#include "StartupWarmUp.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>

#ifdef TQX_HAVE_FONTCONFIG
#include <fontconfig/fontconfig.h>
#endif

TStartupWarmUp::TStartupWarmUp()
{
#ifdef TQX_HAVE_FONTCONFIG
    thread_ = std::thread([] { FcInit(); }); // the configuration Qt's font database reads with FcInit too
#endif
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

TFontWarmUp::TFontWarmUp()
    : thread_([font = QGuiApplication::font()] {
          QFontDatabase::families();
          QImage device(1, 1, QImage::Format_ARGB32_Premultiplied);
          static_cast<void>(QFontMetrics(font, &device).height());
      })
{
}

TFontWarmUp::~TFontWarmUp()
{
    thread_.join();
}
