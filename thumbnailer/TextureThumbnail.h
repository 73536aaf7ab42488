#pragma once

#include <cstdint>
#include <filesystem>

namespace tqx {

// Writes a PNG of the texture `input` whose longer side is `longest` pixels, the aspect kept and
// never larger than the texture, as blue-green-red rows: the colour the viewer shows, alpha left
// out, each pixel the mean of its box. The PNG goes into `output` itself, truncated and rewritten,
// never renamed over it (a thumbnail service may hold it open and read the result through that
// descriptor). Throws FileError; a failure before the PNG is complete leaves `output` as it was.
void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest);

} // namespace tqx
