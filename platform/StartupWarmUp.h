#pragma once

// Work the toolkit will do on the window's thread before the first paint, started early on a thread
// of its own so that it runs while the display connection is made: reading the font configuration
// (fontconfig parses every file of its configuration, some ninety on a desktop, before the first
// text can be measured). fontconfig keeps it for the whole process and guards it for use from any
// thread; the window's thread waits for it before its first widget (AwaitFonts). Nothing of Qt runs
// on this thread: it starts before the application object.

#include <thread>

class TStartupWarmUp {
public:
    TStartupWarmUp(); // before the application object
    ~TStartupWarmUp(); // waits for the thread, which by then has long finished
    // Before the first widget: waits for the thread. Fontconfig does not wait for a reading in
    // progress on another thread; it would read the whole configuration a second time.
    void AwaitFonts();

    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread thread_;
};
