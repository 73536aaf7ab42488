#pragma once

// The mark installers look for: while a viewer runs, the named mutex "TQXViewer.Running" exists
// (Windows), so the installer and the uninstaller can refuse to replace or remove files in use.
// Called once at start-up; the handle is the process's until it ends. A no-op elsewhere.
void MarkViewerRunning();
