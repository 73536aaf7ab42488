#include "PixelEncoder.h"

namespace tqx {

PixelEncoder::PixelEncoder(const TChannelBits& bits)
    : blueDrop_(8u - unsigned(bits.BlueBits)), greenDrop_(8u - unsigned(bits.GreenBits)),
      redDrop_(8u - unsigned(bits.RedBits)), alphaDrop_(8u - unsigned(bits.AlphaBits)),
      greenAt_(unsigned(bits.BlueBits)), redAt_(unsigned(bits.BlueBits + bits.GreenBits)),
      alphaAt_(unsigned(bits.BlueBits + bits.GreenBits + bits.RedBits)),
      bgr_(detail::EncodeFieldsOf(bits)), bgrLoop_(detail::AvailableEncodeKernels().back().run)
{
    // With no alpha bits, alpha >> 8 is 0 and its position (16) lies outside the word.
}

void PixelEncoder::EncodeRow(const std::uint8_t* src, std::size_t count, int bytesPerPixel,
                             std::uint16_t* dst) const
{
    if (bytesPerPixel == 3) {
        bgrLoop_(bgr_, src, count, dst);
        return;
    }
    // The shifts in locals: with a fixed stride and shifts the same for every pixel the compiler
    // turns the loop into vector code.
    const unsigned bd = blueDrop_, gd = greenDrop_, rd = redDrop_, ad = alphaDrop_;
    const unsigned ga = greenAt_, ra = redAt_, aa = alphaAt_;
    for (std::size_t i = 0; i < count; ++i) {
        // The pixel as one little-endian word: blue in the low byte, alpha in the high one.
        const std::uint8_t* p = src + 4 * i;
        const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                std::uint32_t{p[3]} << 24;
        dst[i] = static_cast<std::uint16_t>((v & 0xFFu) >> bd | ((v >> 8) & 0xFFu) >> gd << ga |
                                            ((v >> 16) & 0xFFu) >> rd << ra | (v >> 24) >> ad << aa);
    }
}

} // namespace tqx
