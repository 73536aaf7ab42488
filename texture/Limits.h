#pragma once

// Every size limit of the picture libraries, each with the reason it has that value. A reader
// checks a picture against these before it allocates anything for it.

#include <cstdint>

namespace tqx {

// Largest accepted picture side, inclusive, for textures, BMP and PNG files alike: a texture's
// header cannot state more than the words its file can hold, and no game writes larger. With both
// sides at most 65535, Width * Height * 4 stays below 2^35 and a row of 8 bytes a pixel below
// 2^20, so every size computed from them fits comfortably in 64 bits (and a row stride in 32), and
// no check made with them can overflow.
inline constexpr std::int32_t kMaxDimension = 65535;

// Largest picture held whole in memory where the file format gives no way to read it a band at a
// time (an interlaced PNG, a PNG written from a held picture) or the viewer keeps it (a BMP shown
// in the window): 2^28 pixels, 1 GiB of 4-byte pixels (16384 x 16384, say). A damaged header must
// not make a program try to take all the memory there is.
inline constexpr std::uint64_t kMaxHeldPixels = std::uint64_t{1} << 28;

// Deflate turns one compressed byte into at most 1032 bytes, so a PNG file of n bytes can never
// hold more than 1032 * n bytes of rows: a header claiming more is refused before anything is
// allocated for it.
inline constexpr std::uint64_t kMaxDeflateRatio = 1032;

// libpng's own default limit on each side of a PNG. Our row reader applies it too, so that both PNG
// readers refuse the same files (a side above kMaxDimension is refused after it in any case).
inline constexpr std::uint32_t kPngMaxSide = 1000000;

} // namespace tqx
