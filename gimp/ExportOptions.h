#pragma once

// What an export asks for: the channel layout, dithering and the file version. Kept between runs
// twice over: per procedure as the last values used (gimp_set_data), and per image in a persistent
// parasite (saved in XCF files too): a texture loaded carries the options it was written with, and
// an image exported once offers its own choice again.

#include <libgimp/gimp.h>

#include <cstdint>
#include <optional>
#include <string>

#include "TextureFormat.h"

namespace tqxgimp {

// Plain data, as gimp_set_data keeps it: the layout text is NUL-terminated.
struct ExportOptions {
    char Layout[32] = "5-6-5-0";
    gint32 Dither = 0;  // 0 or 1
    gint32 Version = 1; // 0 or 1
};

// The name under which both the last values and the image's parasite are kept.
inline constexpr const char* kExportOptionsName = "file-tqx-save-options";

// Checks the values: a layout ParseLayout takes, dithering 0 or 1, version 0 or 1. Returns the
// message for the user of the first that is wrong, or nothing.
std::optional<std::string> CheckOptions(const ExportOptions& options);

// Sets the layout text; false (and the options unchanged) when it does not fit.
bool SetLayout(ExportOptions& options, const std::string& layout);

// The options as the parasite holds them, "LAYOUT DITHER VERSION" ("5-6-5-0 0 1"), and back: a text
// that is not three such values, or whose values CheckOptions refuses, gives nothing.
std::string OptionsText(const ExportOptions& options);
std::optional<ExportOptions> ParseOptionsText(const std::string& text);

// The options a texture of `bits` and `version` is written with again: its layout and version,
// without dithering (the words do not say whether they were dithered, and without it a texture
// exported unchanged keeps its words). Nothing when an export cannot write that layout.
std::optional<ExportOptions> TextureOptions(const tqx::TChannelBits& bits, std::uint32_t version);

// The options an export of `image` starts from: the defaults, over them the last values used, over
// those the image's own parasite.
ExportOptions RememberedOptions(gint32 image);
// Keeps `options` as the image's own, in its parasite.
void KeepImageOptions(gint32 image, const ExportOptions& options);
// Keeps `options` as the last values and as the image's own.
void RememberOptions(gint32 image, const ExportOptions& options);

} // namespace tqxgimp
