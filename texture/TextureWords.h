#pragma once

// The stored words of a texture as the viewer shows them: one word at a time for the pixel
// inspector, and the top (alpha) bits of every word as a grey plane for the alpha views.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "TextureFormat.h"
#include "TextureReader.h"

namespace tqx {

// The value of the top (alpha) bits of `word` scaled to 0..255 (rounded), or 255 for a layout
// without any, or whose counts do not describe a 16-bit word.
std::uint8_t AlphaOf(std::uint16_t word, const TChannelBits& bits);

// The stored word of pixel (x, y), read from the file. Throws std::out_of_range for a pixel outside
// the picture, and "Stream read error" (TextureError) when the file no longer holds it.
std::uint16_t ReadStoredWord(TextureReader& reader, std::int32_t x, std::int32_t y);
// The same from the file at `path`, which is opened and checked as TextureReader does.
std::uint16_t ReadStoredWord(const std::filesystem::path& path, std::int32_t x, std::int32_t y);

// AlphaOf of every pixel, row by row: row 0 at `dst`, each following row `stride` bytes further on,
// Width bytes each. Reads the file in small chunks. Throws as TextureReader::ReadWords does.
void ReadAlphaPlane(TextureReader& reader, std::uint8_t* dst, std::ptrdiff_t stride);

} // namespace tqx
