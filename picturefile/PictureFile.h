#pragma once

// The picture files the programs write, chosen by format, and the rule that names an output after
// its input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace tqx {

enum class PictureFormat { Bmp, Png };

// ".bmp" or ".png".
const char* ExtensionOf(PictureFormat format);

// Png when the extension of `path`'s file name, upper-cased, is ".PNG"; Bmp for anything else.
PictureFormat PictureFormatForName(const std::filesystem::path& path);

// `path` with the extension of its file name replaced by `extension` (".bmp"), or `extension`
// appended to a file name without one. The extension runs from the file name's last "." on, so
// "a.b.tqx" gives "a.b.bmp" and ".tqx" gives ".bmp"; the folder part is never changed, even when it
// holds a ".".
std::filesystem::path OutputName(const std::filesystem::path& path, std::string_view extension);

// Writes a whole 24-bit picture, row 0 at `topRow` and rows `stride` bytes apart, each 3 * width
// bytes of blue-green-red, as a file of `format`. Through a temporary file: a failure leaves the old
// file, or none. Throws TextureError.
void WritePicture(PictureFormat format, const std::filesystem::path& target, std::int32_t width,
                  std::int32_t height, const std::uint8_t* topRow, std::ptrdiff_t stride);

} // namespace tqx
