#include "RunningMark.h"

#ifdef _WIN32
#include <windows.h>

void MarkViewerRunning()
{
    // Kept open on purpose: the system closes it when the process ends, however it ends. Not owned,
    // so a second viewer opens the same mutex and both hold it; it goes with the last of them.
    static const HANDLE mark = CreateMutexW(nullptr, FALSE, L"TQXViewer.Running");
    static_cast<void>(mark);
}
#else
void MarkViewerRunning() {}
#endif
