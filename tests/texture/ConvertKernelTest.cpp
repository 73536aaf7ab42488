#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ConvertKernels.h"
#include "PixelConvert.h"

using tqx::PixelConverter;
using tqx::TChannelBits;
using tqx::detail::Kernel;

namespace {

// The rule channel by channel, for layouts in the exact range: each channel's bits at the top of its
// byte.
void Expected(const TChannelBits& bits, std::uint16_t word, std::uint8_t out[3])
{
    const int b = bits.BlueBits, g = bits.GreenBits, r = bits.RedBits;
    auto take = [word](int shift, int n) { return (std::uint32_t{word} >> shift) & ((1u << n) - 1); };
    out[0] = static_cast<std::uint8_t>(take(0, b) << (8 - b));
    out[1] = static_cast<std::uint8_t>(take(b, g) << (8 - g));
    out[2] = static_cast<std::uint8_t>(take(b + g, r) << (8 - r));
}

std::string Name(Kernel k)
{
    return tqx::detail::KernelName(k);
}

// The layouts in use, and exact layouts that stress the shift limits: blue shifted by 8 (no blue
// bits), green and red shifted by 0 and by 8.
const TChannelBits kExactLayouts[] = {{5, 6, 5, 0}, {5, 5, 5, 1}, {4, 4, 4, 4}, {8, 8, 0, 0},
                                      {0, 0, 8, 8}, {8, 0, 8, 0}, {2, 3, 5, 0}, {1, 7, 8, 0}};

} // namespace

TEST(ConvertKernels, PlainAndScalarAreAlwaysThereAndTheBestIsChosen)
{
    const auto kernels = tqx::detail::AvailableKernels();
    ASSERT_GE(kernels.size(), 2u);
    EXPECT_EQ(kernels[0], Kernel::Plain);
    EXPECT_EQ(kernels[1], Kernel::Scalar);
    EXPECT_EQ(tqx::detail::BestKernel(), kernels.back());
    EXPECT_EQ(PixelConverter({5, 6, 5, 0}).KernelInUse(), kernels.back());
    for (Kernel k : kernels)
        std::printf("conversion kernel available: %s\n", tqx::detail::KernelName(k));
}

TEST(ConvertKernels, CountsOutsideTheExactRangeKeepThePlainLoop)
{
    const TChannelBits outside[] = {{0, 0, 10, 0}, {8, 8, 8, 0}, {-1, 6, 5, 0}, {5, 6, 5, 9},
                                    {5, 2, 5, 0},  {0, 4, 3, 0}, {9, 4, 4, 0}, {5, 6, 5, -1}};
    for (const TChannelBits& bits : outside)
        EXPECT_EQ(PixelConverter(bits).KernelInUse(), Kernel::Plain)
            << bits.RedBits << "-" << bits.GreenBits << "-" << bits.BlueBits << "-" << bits.AlphaBits;
    for (const TChannelBits& bits : kExactLayouts)
        EXPECT_TRUE(tqx::detail::IsExactLayout(bits)) << bits.RedBits << "-" << bits.GreenBits;

    // Forcing a vector loop on such a converter still gives the plain bytes (blue wider than a
    // byte: the low byte shifted right, which no exact kernel computes).
    const PixelConverter conv({0, 0, 10, 0});
    std::vector<std::uint16_t> words(40, 0x03FF);
    for (Kernel k : tqx::detail::AvailableKernels()) {
        std::vector<std::uint8_t> out(words.size() * 3, 0x55);
        tqx::detail::ConvertRowWith(k, conv, words.data(), words.size(), out.data());
        for (std::size_t i = 0; i < out.size(); i += 3)
            ASSERT_EQ(out[i], 0xFF >> 2) << Name(k) << " pixel " << i / 3;
    }
}

// Every word of every exact layout through every kernel, in one long row so that the vector loops
// see every word in every lane position they have.
TEST(ConvertKernels, EveryKernelGivesTheRuleForAllWords)
{
    std::vector<std::uint16_t> words(65536 + 31);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i);
    for (const TChannelBits& bits : kExactLayouts) {
        const PixelConverter conv(bits);
        std::vector<std::uint8_t> want(words.size() * 3);
        for (std::size_t i = 0; i < words.size(); ++i)
            Expected(bits, words[i], &want[3 * i]);
        for (Kernel k : tqx::detail::AvailableKernels()) {
            std::vector<std::uint8_t> got(want.size(), 0xA5);
            tqx::detail::ConvertRowWith(k, conv, words.data(), words.size(), got.data());
            for (std::size_t i = 0; i < words.size(); ++i)
                ASSERT_EQ(0, std::memcmp(&got[3 * i], &want[3 * i], 3))
                    << Name(k) << " layout " << bits.RedBits << "-" << bits.GreenBits << "-"
                    << bits.BlueBits << "-" << bits.AlphaBits << " word 0x" << std::hex << words[i];
        }
    }
}

// Rows of 1..67 pixels starting at every alignment of the source: each kernel writes exactly 3 bytes
// per pixel, the rule's bytes, and not one byte before or after the row.
TEST(ConvertKernels, OddWidthsAndOffsetsWriteExactlyTheRow)
{
    constexpr std::size_t kGuard = 64;
    std::vector<std::uint16_t> source(67 + 8);
    std::uint32_t seed = 12345;
    for (auto& w : source) {
        seed = seed * 1103515245u + 12345u;
        w = static_cast<std::uint16_t>(seed >> 8);
    }
    for (const TChannelBits& bits : {TChannelBits{5, 6, 5, 0}, TChannelBits{5, 5, 5, 1}, TChannelBits{4, 4, 4, 4}}) {
        const PixelConverter conv(bits);
        for (Kernel k : tqx::detail::AvailableKernels())
            for (std::size_t width = 1; width <= 67; ++width)
                for (std::size_t offset = 0; offset < 8; ++offset) {
                    // Fresh heap blocks of exactly the row's size, so that the sanitizer build
                    // catches any read or write past either end.
                    std::vector<std::uint16_t> words(source.begin() + offset,
                                                     source.begin() + offset + width);
                    std::vector<std::uint8_t> out(kGuard + width * 3 + kGuard, 0xA5);
                    tqx::detail::ConvertRowWith(k, conv, words.data(), width, out.data() + kGuard);
                    for (std::size_t g = 0; g < kGuard; ++g) {
                        ASSERT_EQ(out[g], 0xA5) << Name(k) << " wrote before a row of " << width;
                        ASSERT_EQ(out[kGuard + width * 3 + g], 0xA5)
                            << Name(k) << " wrote after a row of " << width;
                    }
                    for (std::size_t i = 0; i < width; ++i) {
                        std::uint8_t want[3];
                        Expected(bits, words[i], want);
                        ASSERT_EQ(0, std::memcmp(&out[kGuard + 3 * i], want, 3))
                            << Name(k) << " width " << width << " pixel " << i;
                    }
                    std::vector<std::uint8_t> exact(width * 3);
                    tqx::detail::ConvertRowWith(k, conv, words.data(), width, exact.data());
                    ASSERT_EQ(0, std::memcmp(exact.data(), out.data() + kGuard, exact.size()));
                }
    }
}
