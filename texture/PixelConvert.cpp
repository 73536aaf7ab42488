#include "PixelConvert.h"

#include <algorithm>

namespace tqx {

namespace {

// Counts come straight from the file, so sums are formed in 64 bits.
int ClampShift(std::int64_t shift, int limit)
{
    return static_cast<int>(std::clamp<std::int64_t>(shift, -limit, limit));
}

} // namespace

std::uint8_t TopMask(std::int32_t n)
{
    const int bits = std::clamp<std::int32_t>(n, 0, 8);
    return static_cast<std::uint8_t>(0xFF00u >> bits);
}

// For layouts where every count lies in 0..8, GreenBits + BlueBits >= 8 and the three colour counts
// add up to 8..16, these are exactly the shifts of the format (blue left by 8 - BlueBits, green and
// red right). Outside that range the output stays defined: a shift that comes out negative is applied
// in the other direction, shifts are capped at 16 (which moves every bit out of a 16-bit word or a
// byte) and masks use a count clamped to 0..8. So BlueBits > 8 gives the low byte shifted right, a
// channel whose bits lie above bit 15 gives 0, and nothing ever fails or reads past the word.
PixelConverter::PixelConverter(const TChannelBits& bits)
    : blueShift_(ClampShift(8 - std::int64_t{bits.BlueBits}, 16)),
      greenShift_(ClampShift(std::int64_t{bits.GreenBits} + bits.BlueBits - 8, 16)),
      redShift_(ClampShift(std::int64_t{bits.RedBits} + bits.GreenBits + bits.BlueBits - 8, 16)),
      greenMask_(TopMask(bits.GreenBits)),
      redMask_(TopMask(bits.RedBits))
{
}

namespace {

struct Shifts {
    unsigned blueLeft, blueRight, greenLeft, greenRight, redLeft, redRight;
};

Shifts Split(int blue, int green, int red)
{
    auto left = [](int s) { return static_cast<unsigned>(s > 0 ? s : 0); };
    auto right = [](int s) { return static_cast<unsigned>(s < 0 ? -s : 0); };
    // blue is a left shift in the format, green and red are right shifts.
    return {left(blue), right(blue), right(green), left(green), right(red), left(red)};
}

} // namespace

void PixelConverter::ConvertRow(const std::uint16_t* words, std::size_t count, std::uint8_t* dst) const
{
    const Shifts s = Split(blueShift_, greenShift_, redShift_);
    const std::uint8_t gm = greenMask_;
    const std::uint8_t rm = redMask_;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = words[i];
        dst[0] = static_cast<std::uint8_t>(((p & 0xFFu) >> s.blueRight) << s.blueLeft);
        dst[1] = static_cast<std::uint8_t>((p >> s.greenRight) << s.greenLeft) & gm;
        dst[2] = static_cast<std::uint8_t>((p >> s.redRight) << s.redLeft) & rm;
        dst += 3;
    }
}

void PixelConverter::ConvertPixel(std::uint16_t word, std::uint8_t out[3]) const
{
    ConvertRow(&word, 1, out);
}

std::string DescribeChannels(const TChannelBits& bits)
{
    return "16-bit (" + std::to_string(bits.RedBits) + "-" + std::to_string(bits.GreenBits) + "-" +
           std::to_string(bits.BlueBits) + "-" + std::to_string(bits.AlphaBits) + ")";
}

} // namespace tqx
