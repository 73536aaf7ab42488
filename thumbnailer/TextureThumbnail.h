#pragma once

#include <cstdint>
#include <filesystem>

namespace tqx {

// Writes a PNG of the texture `input` whose longer side is `longest` pixels, the aspect kept and
// never larger than the texture: ReadScaledRows' picture, the colour the viewer shows, each pixel
// the mean of its box; RGBA when the picture carries alpha, RGB otherwise (a layout without alpha,
// or alpha bits all 0). The viewer's thumbnail cache stores the same picture through the same
// writer (EncodeThumbnailPng). The PNG goes into `output` itself, truncated and rewritten,
// never renamed over it (a thumbnail service may hold it open and read the result through that
// descriptor). Throws FileError; a failure before the PNG is complete leaves `output` as it was.
void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest);

} // namespace tqx
