#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TextureFormat.h"

namespace tqx {

// Floyd-Steinberg error diffusion into a texture layout, for rows given top row first: each of
// blue, green, red and alpha is quantised to its own bit count, to the level whose value as the
// texture decodes is nearest (the decoder's rule: a colour level v of n bits shows as v << (8 - n),
// an alpha level as v * 255 / (2^n - 1) rounded), and the difference is spread to
// the neighbours not yet visited (7/16 ahead, 3/16, 5/16 and 1/16 on the next row). Rows run left
// to right and right to left in turn (serpentine). A channel of 0 or 8 bits is left as it is, and
// a value that decodes exactly stays unchanged, so a picture of exactly representable colours
// encodes as it would without dithering. Integer arithmetic only: the same rows give the same
// result everywhere.
class Ditherer {
public:
    Ditherer(std::int32_t width, const TChannelBits& bits);

    // Rewrites one row of 4 * width bytes, blue-green-red-alpha, in place: each channel becomes a
    // byte whose top bits are the chosen level, as the texture's PixelEncoder takes them.
    void DitherRow(std::uint8_t* row);

private:
    struct Channel {
        int bits = 0;
        int top = 0;  // 2^bits - 1
        int drop = 0; // 8 - bits
        bool scaled = false; // alpha: levels spread over 0..255, not shifted
    };

    std::size_t width_;
    Channel channels_[4]; // blue, green, red, alpha
    // Errors in 1/16 of a step of 8-bit value, for this row and the next, one slot either side.
    std::vector<std::int32_t> current_, next_;
    std::int64_t row_ = 0;
};

} // namespace tqx
