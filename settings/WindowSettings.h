#pragma once

// Keeps the main window's layout in the settings file: reads it when made (at start-up, after the
// settings dialog, before the window is first shown) and gives it to the window, and writes the
// window's layout back when destroyed, at program exit while the window still exists. A file
// without the keys leaves the window as the design lays it out.

#include "SettingsFile.h"
#include "WindowLayoutSetting.h"

#include <memory>

class TWindowKeeper {
public:
    explicit TWindowKeeper(TWindowLayoutSetting& window,
                           TSettingsLocation location = TSettingsLocation::ForThisProgram());
    ~TWindowKeeper();
    TWindowKeeper(const TWindowKeeper&) = delete;
    TWindowKeeper& operator=(const TWindowKeeper&) = delete;

private:
    TWindowLayoutSetting& window_;
    std::weak_ptr<const void> windowAlive_;
    TSettingsLocation location_;
};
