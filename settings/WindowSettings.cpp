#include "WindowSettings.h"

#include <cstdio>
#include <exception>

TWindowKeeper::TWindowKeeper(TWindowLayoutSetting& window, TSettingsLocation location)
    : window_(window), windowAlive_(window.LayoutAlive()), location_(std::move(location))
{
    window_.ApplyWindowLayout(location_.LoadWindowLayout());
}

TWindowKeeper::~TWindowKeeper()
{
    if (windowAlive_.expired())
        return; // the window is gone: the file keeps the layout it had
    try {
        location_.SaveWindowLayout(window_.WindowLayout());
    } catch (const std::exception& e) {
        // The program is ending: say so on standard error and go on closing.
        std::fprintf(stderr, "TQX Viewer: the window's layout was not saved: %s\n", e.what());
    }
}
