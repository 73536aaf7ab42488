#pragma once

// Work the toolkit will do on the window's thread before the first paint, started early on a thread
// of its own so that it runs while the display connection is made and the window is built: reading
// the font configuration (fontconfig parses every file of its configuration, some ninety on a
// desktop, before the first text can be measured) and loading the MIME database. Both libraries
// keep what they read for the whole process and guard it for use from any thread, so the window's
// thread finds it ready, or waits for the part still being read.

#include <thread>

class TStartupWarmUp {
public:
    TStartupWarmUp();
    ~TStartupWarmUp(); // waits for the thread, which by then has long finished

    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread thread_;
};
