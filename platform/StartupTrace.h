#pragma once

// Where the start-up's time goes: with TQX_STARTUP_TRACE set (to anything but "" or "0"), each step
// prints one line to standard error as it ends, the time since main began and the step's own share:
//
//   tqxviewer start-up:   52.4 ms  (+ 38.0 ms)  application object: platform plugin, X connection
//
// The trace ends with its last step (the status bar's first paint, with the whole window's, or after
// a first frame that shows the picture alone), so nothing is printed afterwards.
// Unset, each step costs one test of a flag. No Qt: the steps are marked from main, the forms and
// the picture control alike.

namespace StartupTrace {

// The first thing main does: reads the variable and starts the clock, whose reading it prints.
void Begin();
// The step that just ended.
void Step(const char* name);
// The last step; later calls of Step and End print nothing.
void End(const char* name);
// Whether steps are still being printed.
bool Active();

} // namespace StartupTrace
