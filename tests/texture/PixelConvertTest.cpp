#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "PixelConvert.h"

using tqx::PixelConverter;
using tqx::TChannelBits;

struct Worked {
    TChannelBits bits;
    std::uint16_t word;
    std::uint8_t red, green, blue;
};

class WorkedExamples : public ::testing::TestWithParam<Worked> {};

TEST_P(WorkedExamples, GiveTheirBytes)
{
    const auto& c = GetParam();
    std::uint8_t bgr[3];
    PixelConverter(c.bits).ConvertPixel(c.word, bgr);
    EXPECT_EQ(bgr[2], c.red) << "red";
    EXPECT_EQ(bgr[1], c.green) << "green";
    EXPECT_EQ(bgr[0], c.blue) << "blue";
}

INSTANTIATE_TEST_SUITE_P(Table, WorkedExamples,
                         ::testing::Values(Worked{{5, 6, 5, 0}, 0xFFFF, 0xF8, 0xFC, 0xF8},
                                           Worked{{5, 6, 5, 0}, 0xF800, 0xF8, 0x00, 0x00},
                                           Worked{{5, 6, 5, 0}, 0x07E0, 0x00, 0xFC, 0x00},
                                           Worked{{5, 6, 5, 0}, 0x001F, 0x00, 0x00, 0xF8},
                                           Worked{{5, 5, 5, 1}, 0x7C00, 0xF8, 0x00, 0x00},
                                           Worked{{5, 5, 5, 1}, 0x801F, 0x00, 0x00, 0xF8},
                                           Worked{{4, 4, 4, 4}, 0x1234, 0x20, 0x30, 0x40},
                                           Worked{{4, 4, 4, 4}, 0xFFFF, 0xF0, 0xF0, 0xF0},
                                           Worked{{8, 8, 0, 0}, 0x12AB, 0x12, 0xAB, 0x00}));

// Every word of every layout in use against the rule written out channel by channel.
TEST(PixelConvert, AllWordsOfTheLayoutsInUse)
{
    for (TChannelBits bits : {TChannelBits{5, 6, 5, 0}, TChannelBits{5, 5, 5, 1}, TChannelBits{4, 4, 4, 4}}) {
        const PixelConverter conv(bits);
        const int b = bits.BlueBits, g = bits.GreenBits, r = bits.RedBits;
        for (std::uint32_t p = 0; p < 65536; ++p) {
            const std::uint32_t blue = p & ((1u << b) - 1);
            const std::uint32_t green = (p >> b) & ((1u << g) - 1);
            const std::uint32_t red = (p >> (b + g)) & ((1u << r) - 1);
            std::uint8_t out[3];
            conv.ConvertPixel(static_cast<std::uint16_t>(p), out);
            ASSERT_EQ(out[0], blue << (8 - b)) << std::hex << p;
            ASSERT_EQ(out[1], green << (8 - g)) << std::hex << p;
            ASSERT_EQ(out[2], red << (8 - r)) << std::hex << p;
        }
    }
}

TEST(PixelConvert, ShiftsAndMasksOfTheFormat)
{
    const PixelConverter conv({5, 6, 5, 0});
    EXPECT_EQ(conv.BlueShift(), 3);
    EXPECT_EQ(conv.GreenShift(), 3);
    EXPECT_EQ(conv.RedShift(), 8);
    EXPECT_EQ(conv.GreenMask(), 0xFC);
    EXPECT_EQ(conv.RedMask(), 0xF8);
    const std::pair<int, int> masks[] = {{8, 0xFF}, {6, 0xFC}, {5, 0xF8}, {4, 0xF0}, {1, 0x80}, {0, 0x00},
                                         {-3, 0x00}, {9, 0xFF}, {INT32_MIN, 0x00}, {INT32_MAX, 0xFF}};
    for (auto [n, mask] : masks)
        EXPECT_EQ(tqx::TopMask(n), mask) << n;
}

// Counts outside the exact range give the documented bytes and never fail (the sanitizer build
// turns any undefined shift into a failure here).
TEST(PixelConvert, CountsOutsideTheExactRangeStayDefined)
{
    std::uint8_t out[3];
    // Blue wider than a byte: the low byte shifted right.
    PixelConverter({0, 0, 10, 0}).ConvertPixel(0x03FF, out);
    EXPECT_EQ(out[0], 0xFF >> 2);
    // Channels whose bits lie above bit 15 come out as 0; negative counts mask to 0.
    PixelConverter({8, 8, 8, 0}).ConvertPixel(0xFFFF, out);
    EXPECT_EQ(out[2], 0x00);
    PixelConverter({-1, -1, -1, -1}).ConvertPixel(0xFFFF, out);
    EXPECT_EQ(out[1], 0x00);
    EXPECT_EQ(out[2], 0x00);
    const std::int32_t extremes[] = {INT32_MIN, -100, -1, 0, 3, 8, 9, 17, 100, INT32_MAX};
    for (auto r : extremes)
        for (auto g : extremes)
            for (auto b : extremes) {
                const PixelConverter conv({r, g, b, 0});
                EXPECT_LE(std::abs(conv.RedShift()), 16);
                for (std::uint32_t p : {0x0000u, 0x1234u, 0xFFFFu})
                    conv.ConvertPixel(static_cast<std::uint16_t>(p), out);
            }
}

TEST(PixelConvert, DescriptionUsesTheCountsAsStored)
{
    EXPECT_EQ(tqx::DescribeChannels({5, 6, 5, 0}), "16-bit (5-6-5-0)");
    EXPECT_EQ(tqx::DescribeChannels({5, 5, 5, 1}), "16-bit (5-5-5-1)");
    EXPECT_EQ(tqx::DescribeChannels({-1, 12, 0, 2147483647}), "16-bit (-1-12-0-2147483647)");
}
