#include "StartupWarmUp.h"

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
