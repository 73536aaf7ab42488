#pragma once

#include <cstdint>
#include <filesystem>

namespace tqx {

// The longest side a thumbnail is made with: the freedesktop cache's largest flavour, xx-large
// (normal 128, large 256, x-large 512, xx-large 1024). A larger size asked for gives this one, so
// the picture held (4 bytes a pixel) never passes 4 MiB whatever the texture's size.
inline constexpr std::int32_t kLargestThumbnailSide = 1024;

// Writes a PNG of the texture `input` whose longer side is `longest` pixels (at most
// kLargestThumbnailSide), the aspect kept and never larger than the texture: ReadScaledRows'
// picture, the colour the viewer shows, each pixel the mean of its box; RGBA when the picture
// carries alpha, RGB otherwise (a layout without alpha, or alpha bits all 0). The viewer's
// thumbnail cache stores the same picture through the same writer (EncodeThumbnailPng). The PNG
// goes into `output` itself, rewritten in place, never renamed over it (a thumbnail service may
// hold it open and read the result through that descriptor). A symbolic link at `output` is refused, not written through; the room the PNG
// needs is reserved before the old content is overwritten, so a full disk leaves it as it was.
// Throws FileError (NotEnoughMemoryError when the picture's memory cannot be had); a failure
// leaves `output` as it was, or none when there was none.
void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest);

} // namespace tqx
