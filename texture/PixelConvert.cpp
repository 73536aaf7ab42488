#include "PixelConvert.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "ConvertKernels.h"
#include "TextureLayout.h"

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
      redMask_(TopMask(bits.RedBits)),
      kernel_(detail::IsExactLayout(bits) ? detail::BestKernel() : detail::Kernel::Plain)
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

namespace detail {

namespace {

// The rule as written, one pixel at a time; the reference every other kernel must match byte for byte.
void ConvertPlain(const PixelConverter& conv, const std::uint16_t* words, std::size_t count,
                  std::uint8_t* dst)
{
    const Shifts s = Split(conv.BlueShift(), conv.GreenShift(), conv.RedShift());
    const std::uint8_t gm = conv.GreenMask();
    const std::uint8_t rm = conv.RedMask();
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t p = words[i];
        dst[0] = static_cast<std::uint8_t>(((p & 0xFFu) >> s.blueRight) << s.blueLeft);
        dst[1] = static_cast<std::uint8_t>((p >> s.greenRight) << s.greenLeft) & gm;
        dst[2] = static_cast<std::uint8_t>((p >> s.redRight) << s.redLeft) & rm;
        dst += 3;
    }
}

} // namespace

bool IsExactLayout(const TChannelBits& bits)
{
    auto inByte = [](std::int32_t n) { return n >= 0 && n <= 8; };
    if (!inByte(bits.RedBits) || !inByte(bits.GreenBits) || !inByte(bits.BlueBits) ||
        !inByte(bits.AlphaBits))
        return false;
    const int greenBlue = bits.GreenBits + bits.BlueBits;
    const int colour = greenBlue + bits.RedBits;
    return greenBlue >= 8 && colour >= 8 && colour <= 16;
}

namespace {

ExactShifts ExactOf(const PixelConverter& conv)
{
    return {static_cast<unsigned>(conv.BlueShift()), static_cast<unsigned>(conv.GreenShift()),
            static_cast<unsigned>(conv.RedShift()), conv.GreenMask(), conv.RedMask()};
}

void Run(Kernel kernel, const PixelConverter& conv, const std::uint16_t* words, std::size_t count,
         std::uint8_t* dst)
{
    switch (kernel) {
    case Kernel::Plain:
        break;
    case Kernel::Scalar:
        return ConvertScalar(ExactOf(conv), words, count, dst);
#ifdef TQX_HAVE_X86_KERNELS
    case Kernel::Ssse3:
        return ConvertSsse3(ExactOf(conv), words, count, dst);
#endif
#ifdef TQX_HAVE_WIDE_X86_KERNELS
    case Kernel::Avx2:
        return ConvertAvx2(ExactOf(conv), words, count, dst);
    case Kernel::Avx512:
        return ConvertAvx512(ExactOf(conv), words, count, dst);
#endif
    default:
        break;
    }
    ConvertPlain(conv, words, count, dst);
}

} // namespace

void ConvertRowWith(Kernel kernel, const PixelConverter& conv, const std::uint16_t* words,
                    std::size_t count, std::uint8_t* dst)
{
    if (!CanRun(kernel))
        throw std::invalid_argument(std::string("This processor cannot run the ") +
                                    KernelName(kernel) + " conversion");
    Run(conv.KernelInUse() == Kernel::Plain ? Kernel::Plain : kernel, conv, words, count, dst);
}

} // namespace detail

void PixelConverter::ConvertRow(const std::uint16_t* words, std::size_t count, std::uint8_t* dst) const
{
    detail::Run(kernel_, *this, words, count, dst);
}

void PixelConverter::ConvertPixel(std::uint16_t word, std::uint8_t out[3]) const
{
    ConvertRow(&word, 1, out);
}

std::string DescribeChannels(const TChannelBits& bits)
{
    return "16-bit (" + LayoutText(bits) + ")";
}

} // namespace tqx
