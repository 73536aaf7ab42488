#pragma once

// The shell's thumbnail handler for textures: IThumbnailProvider, initialised with the file's
// IStream (IInitializeWithStream). Its picture is the freedesktop thumbnail's (tqx-thumbnailer):
// ReadScaledRows' box means at tqx::FitWithin's size, straight alpha (WTSAT_ARGB) when the picture
// carries alpha, WTSAT_RGB otherwise, in a 32-bit top-down DIB section.

#include <windows.h>

namespace tqx {

// A new thumbnail handler, not yet initialised, as the interface `iid` of it.
HRESULT CreateThumbnailProvider(REFIID iid, void** out);

} // namespace tqx
