#pragma once

// The names the plug-in is known by in GIMP's procedure database.

namespace tqxgimp {

inline constexpr const char* kLoadProc = "file-tqx-load";
inline constexpr const char* kLoadThumbProc = "file-tqx-load-thumb";
inline constexpr const char* kSaveProc = "file-tqx-save";
inline constexpr const char* kPlugInBinary = "file-tqx";

} // namespace tqxgimp
