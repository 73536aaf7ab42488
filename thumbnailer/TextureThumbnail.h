#pragma once

#include <cstdint>
#include <filesystem>

namespace tqx {

// Writes a PNG of the texture `input` whose longer side is `longest` pixels, the aspect kept and
// never larger than the texture, as blue-green-red rows: the colour the viewer shows, alpha left
// out. Only the rows the thumbnail needs are read. Throws TextureError; no output is left then.
void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest);

} // namespace tqx
