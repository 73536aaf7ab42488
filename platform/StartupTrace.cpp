#include "StartupTrace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace StartupTrace {
namespace {

using Clock = std::chrono::steady_clock;

bool active = false;
Clock::time_point begun;
Clock::time_point last;

double Milliseconds(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

} // namespace

void Begin()
{
    const char* value = std::getenv("TQX_STARTUP_TRACE");
    active = value && *value && std::strcmp(value, "0") != 0;
    begun = last = Clock::now();
    if (active) {
        // The clock's own reading, for lining up with whoever started the program.
        std::fprintf(stderr, "tqxviewer start-up: main entered at %.6f s on the steady clock\n",
                     std::chrono::duration<double>(begun.time_since_epoch()).count());
    }
}

void Step(const char* name)
{
    if (!active)
        return;
    const Clock::time_point now = Clock::now();
    std::fprintf(stderr, "tqxviewer start-up: %8.1f ms  (+%6.1f ms)  %s\n", Milliseconds(now - begun),
                 Milliseconds(now - last), name);
    std::fflush(stderr);
    last = now;
}

void End(const char* name)
{
    Step(name);
    active = false;
}

bool Active()
{
    return active;
}

} // namespace StartupTrace
