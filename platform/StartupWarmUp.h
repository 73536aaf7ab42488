#pragma once

// Work the toolkit will do on the window's thread before the first paint, started early on threads
// of their own so that it runs while the display connection is made and the window is built:
// reading the font configuration (fontconfig parses every file of its configuration, some ninety on
// a desktop, before the first text can be measured), loading the MIME database, and, once the
// application object exists, loading the image-format plugins (Qt loads every one of them the first
// time it reads any image, to ask whether it would rather read it than Qt itself: the tool bar's own
// button reads one while the window is built). The libraries keep what they read for the whole
// process and guard it for use from any thread, so the window's thread finds it ready, or waits for
// the part still being read.

#include <thread>

class TStartupWarmUp {
public:
    TStartupWarmUp(); // before the application object
    ~TStartupWarmUp(); // waits for the threads, which by then have long finished

    // Once the application object exists (the plugins are found through its library paths).
    void AfterApplication();
    // Before the first widget: waits for the fonts' part. Fontconfig does not wait for a reading
    // in progress on another thread; it would read the whole configuration a second time.
    void AwaitFonts();

    TStartupWarmUp(const TStartupWarmUp&) = delete;
    TStartupWarmUp& operator=(const TStartupWarmUp&) = delete;

private:
    std::thread early_;
    std::thread plugins_;
};
