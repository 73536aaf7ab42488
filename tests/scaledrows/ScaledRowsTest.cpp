// The scaled reading with alpha that the plugin, the loader and the thumbnailer share.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../texture/TextureFixtures.h"
#include "ScaledRows.h"
#include "ScaledRowsKernels.h"
#include "FileError.h"
#include "TextureReader.h"
#include "TextureWords.h"

namespace {

// Layouts whose counts add up to 16 and many that do not: the alpha of every one of the 65536 words
// is the viewer's alpha plane, at the texture's own size. `opaque` and `clear` are words the rule
// makes 255 and 0 (for a layout with alpha), chosen where the word's top bits would say otherwise.
struct LayoutCase {
    const char* name;
    tqx::TChannelBits bits;
    bool alpha;
    std::uint16_t opaque, clear;
};

TEST(ScaledRows, AlphaIsTheViewersAlphaPlaneForEveryLayout)
{
    constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    const LayoutCase cases[] = {
        {"5-6-5-0", {5, 6, 5, 0}, false, 0, 0},
        {"5-5-5-1", {5, 5, 5, 1}, true, 0x8000, 0x7FFF},
        {"4-4-4-4", {4, 4, 4, 4}, true, 0xF000, 0x0FFF},
        {"5-5-5-4 (room for 1)", {5, 5, 5, 4}, true, 0x8000, 0x7FFF},
        {"4-4-4-2 (2 spare top bits)", {4, 4, 4, 2}, true, 0x3000, 0xCFFF},
        {"3-3-2-4 (4 spare top bits)", {3, 3, 2, 4}, true, 0x0F00, 0xF0FF},
        {"0-0-0-16", {0, 0, 0, 16}, true, 0xFFFF, 0x0000},
        {"2-2-2-1", {2, 2, 2, 1}, true, 0x0040, 0xFFBF},
        {"5-6-5-1 (no room)", {5, 6, 5, 1}, false, 0, 0},
        {"8-8-8-8 (colour past 16)", {8, 8, 8, 8}, false, 0, 0},
        {"5-6-5--1", {5, 6, 5, -1}, false, 0, 0},
        {"17-0-0-1", {17, 0, 0, 1}, false, 0, 0},
        {"0-0-0-17", {0, 0, 0, 17}, false, 0, 0},
        {"int32 extremes", {kMax, kMax, kMax, kMin}, false, 0, 0},
    };
    fixtures::TextureFile file;
    file.width = 256;
    file.height = 256;
    for (unsigned w = 0; w < 65536; ++w)
        file.words.push_back(static_cast<std::uint16_t>(w));
    for (const LayoutCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tqx::HasAlpha(c.bits), c.alpha);
        if (c.alpha) {
            EXPECT_EQ(tqx::AlphaOf(c.opaque, c.bits), 255);
            EXPECT_EQ(tqx::AlphaOf(c.clear, c.bits), 0);
        }
        TempDir dir;
        file.redBits = c.bits.RedBits, file.greenBits = c.bits.GreenBits;
        file.blueBits = c.bits.BlueBits, file.alphaBits = c.bits.AlphaBits;
        tqx::TextureReader reader(dir.write("all-words.tqx", file.Bytes()));
        std::vector<std::uint8_t> plane(65536);
        tqx::ReadAlphaPlane(reader, plane.data(), 256);
        std::vector<std::uint8_t> rgba(4 * 65536);
        tqx::ReadScaledRows(reader, {256, 256}, tqx::ByteOrder::Rgba, rgba.data(), 4 * 256);
        int wrong = 0;
        for (unsigned w = 0; w < 65536; ++w)
            if (rgba[4 * w + 3] != plane[w] && wrong++ < 5)
                ADD_FAILURE() << "word " << std::hex << w << ": alpha " << std::dec << int(rgba[4 * w + 3])
                              << ", the viewer's " << int(plane[w]);
        EXPECT_EQ(wrong, 0);
    }
}

// A smaller picture weights colour by the same alpha, and the three-byte orders leave alpha out:
// 4-4-4-2 keeps alpha in bits 12 and 13, so the red pixel below is transparent although its top
// bits are set, and the blue one opaque although they are clear.
TEST(ScaledRows, SmallerPicturesWeightColourByTheViewersAlpha)
{
    TempDir dir;
    fixtures::TextureFile file;
    file.width = 2;
    file.height = 1;
    file.redBits = 4, file.greenBits = 4, file.blueBits = 4, file.alphaBits = 2;
    file.words = {0xCF00, 0x300F};
    tqx::TextureReader reader(dir.write("odd.tqx", file.Bytes()));
    const struct {
        tqx::ByteOrder order;
        std::vector<std::uint8_t> want; // one pixel, then bytes that must be left alone
    } cases[] = {
        {tqx::ByteOrder::Rgba, {0, 0, 0xF0, 128, 0xAA}},
        {tqx::ByteOrder::Bgra, {0xF0, 0, 0, 128, 0xAA}},
        {tqx::ByteOrder::Rgb, {0, 0, 0xF0, 0xAA, 0xAA}},
        {tqx::ByteOrder::Bgr, {0xF0, 0, 0, 0xAA, 0xAA}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(5, 0xAA);
        tqx::ReadScaledRows(reader, {1, 1}, c.order, out.data(), 5);
        EXPECT_EQ(out, c.want) << int(c.order);
    }
}

// A texture whose alpha bits are all 0 is opaque at every size and through the writer fed a row at
// a time (as the loader feeds it), its colour the plain one; a single pixel with alpha keeps the
// others transparent.
TEST(ScaledRows, AllClearAlphaIsOpaqueAndOnePixelWithAlphaKeepsIt)
{
    TempDir dir;
    fixtures::TextureFile file;
    file.width = 4;
    file.height = 2;
    file.redBits = 4, file.greenBits = 4, file.blueBits = 4, file.alphaBits = 4;
    file.words = {0x0F00, 0x00F0, 0x000F, 0x0FFF, 0x0F00, 0x00F0, 0x000F, 0x0000};
    tqx::TextureReader clear(dir.write("clear.tqx", file.Bytes()));
    file.words.back() = 0x1000; // the last pixel, read last, alpha 17
    tqx::TextureReader one(dir.write("one.tqx", file.Bytes()));
    const struct {
        tqx::PictureSize size;
        std::vector<std::uint8_t> clear, one; // Rgba
    } cases[] = {
        {{4, 2},
         {0xF0, 0, 0, 255, 0, 0xF0, 0, 255, 0, 0, 0xF0, 255, 0xF0, 0xF0, 0xF0, 255,
          0xF0, 0, 0, 255, 0, 0xF0, 0, 255, 0, 0, 0xF0, 255, 0, 0, 0, 255},
         {0xF0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0xF0, 0, 0xF0, 0xF0, 0xF0, 0,
          0xF0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 0xF0, 0, 0, 0, 0, 17}},
        // Boxes of 2 x 2: plain means when opaque; the right box takes the one pixel's colour.
        {{2, 1}, {0x78, 0x78, 0, 255, 0x3C, 0x3C, 0xB4, 255}, {0x78, 0x78, 0, 0, 0, 0, 0, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.size.Width) + " x " + std::to_string(c.size.Height));
        std::vector<std::uint8_t> out(c.clear.size());
        EXPECT_FALSE(tqx::ReadScaledRows(clear, c.size, tqx::ByteOrder::Rgba, out.data(), 4 * c.size.Width));
        EXPECT_EQ(out, c.clear);
        EXPECT_TRUE(tqx::ReadScaledRows(one, c.size, tqx::ByteOrder::Rgba, out.data(), 4 * c.size.Width));
        EXPECT_EQ(out, c.one);

        std::vector<std::uint8_t> fed(c.clear.size());
        tqx::ScaledRowWriter writer({4, 2}, clear.Channels(), c.size, tqx::ByteOrder::Rgba, fed.data(),
                                    4 * c.size.Width);
        std::vector<std::uint16_t> row(4);
        for (std::int32_t y = writer.NextRow(); y >= 0; y = writer.NextRow()) {
            clear.ReadWords(y, 1, row.data());
            writer.AddRow(row.data());
        }
        EXPECT_FALSE(writer.CarriesAlpha());
        EXPECT_EQ(fed, c.clear);
    }
}

TEST(ScaledRows, FitWithinKeepsTheAspectAndNeverEnlarges)
{
    struct Case {
        tqx::PictureSize in;
        std::int32_t longest;
        tqx::PictureSize out;
    };
    const Case cases[] = {
        {{160, 96}, 64, {64, 38}},  {{96, 160}, 64, {38, 64}}, {{160, 96}, 500, {160, 96}},
        {{4096, 1}, 256, {256, 1}}, {{0, 5}, 10, {0, 5}},      {{65535, 65535}, 1, {1, 1}},
    };
    for (const Case& c : cases) {
        const tqx::PictureSize got = tqx::FitWithin(c.in, c.longest);
        EXPECT_EQ(got.Width, c.out.Width) << c.in.Width << " x " << c.in.Height << " in " << c.longest;
        EXPECT_EQ(got.Height, c.out.Height) << c.in.Width << " x " << c.in.Height << " in " << c.longest;
    }
}

// At its own size the picture is the viewer's colour with the alpha of each word, in either order.
TEST(ScaledRows, FullSizeIsTheViewersColourWithAlpha)
{
    TempDir dir;
    fixtures::TextureFile file;
    file.width = 3;
    file.height = 2;
    file.redBits = 2, file.greenBits = 3, file.blueBits = 3, file.alphaBits = 8; // 8 alpha bits
    file.words = {0xFFFF, 0x80E0, 0x001F, 0x4003, 0x0000, 0xC1FC};
    tqx::TextureReader reader(dir.write("a.tqx", file.Bytes()));
    std::vector<std::uint8_t> bgr(3 * 3 * 2);
    reader.ReadRows(0, 2, bgr.data(), 9);
    for (tqx::ByteOrder order : {tqx::ByteOrder::Bgra, tqx::ByteOrder::Rgba}) {
        std::vector<std::uint8_t> out(4 * 3 * 2);
        tqx::ReadScaledRows(reader, {3, 2}, order, out.data(), 12);
        for (std::size_t i = 0; i < 6; ++i) {
            const bool swap = order == tqx::ByteOrder::Rgba;
            EXPECT_EQ(out[4 * i + 0], bgr[3 * i + (swap ? 2 : 0)]) << i;
            EXPECT_EQ(out[4 * i + 1], bgr[3 * i + 1]) << i;
            EXPECT_EQ(out[4 * i + 2], bgr[3 * i + (swap ? 0 : 2)]) << i;
            EXPECT_EQ(out[4 * i + 3], file.words[i] >> 8) << i;
        }
    }
}

// Each output pixel is the mean of its box; a box's fully transparent pixels add no colour.
TEST(ScaledRows, SmallerPicturesAreBoxMeans)
{
    TempDir dir;
    fixtures::TextureFile file;
    file.width = 4;
    file.height = 2;
    file.redBits = 4, file.greenBits = 4, file.blueBits = 4, file.alphaBits = 4;
    // Left box: white and black, opaque. Right box: red opaque and green transparent.
    file.words = {0xFFFF, 0xF000, 0xFF00, 0x00F0, 0xF000, 0xFFFF, 0xFF00, 0x00F0};
    tqx::TextureReader reader(dir.write("b.tqx", file.Bytes()));
    std::vector<std::uint8_t> out(8);
    tqx::ReadScaledRows(reader, {2, 1}, tqx::ByteOrder::Rgba, out.data(), 8);
    EXPECT_EQ(out, (std::vector<std::uint8_t>{0x78, 0x78, 0x78, 255, 0xF0, 0, 0, 128}));
}

// The decoded picture's own box means, in doubles, output pixel (x, y) standing for the columns
// [x * W / w, (x + 1) * W / w) of the rows [y * H / h, (y + 1) * H / h): colour weighted by alpha (the plain mean where
// (the plain mean where the box has no alpha at all), alpha the mean alpha; 255 without an alpha
// field.
std::vector<double> BoxMeans(tqx::TextureReader& reader, tqx::PictureSize size)
{
    const std::int32_t w = reader.Width(), h = reader.Height();
    std::vector<std::uint8_t> bgr(3 * std::size_t(w) * std::size_t(h)), alpha(std::size_t(w) * std::size_t(h));
    reader.ReadRows(0, h, bgr.data(), 3 * w);
    tqx::ReadAlphaPlane(reader, alpha.data(), w);
    std::vector<double> out;
    for (std::int32_t oy = 0; oy < size.Height; ++oy)
        for (std::int32_t ox = 0; ox < size.Width; ++ox) {
            double plain[3] = {}, weighted[3] = {}, a = 0, n = 0;
            for (auto y = std::int32_t(std::int64_t(oy) * h / size.Height); y < std::int64_t(oy + 1) * h / size.Height; ++y)
                for (auto x = std::int32_t(std::int64_t(ox) * w / size.Width); x < std::int64_t(ox + 1) * w / size.Width; ++x) {
                    const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
                    for (int c = 0; c < 3; ++c) {
                        plain[c] += bgr[3 * i + std::size_t(c)];
                        weighted[c] += double(bgr[3 * i + std::size_t(c)]) * alpha[i];
                    }
                    a += alpha[i];
                    ++n;
                }
            for (int c = 0; c < 3; ++c)
                out.push_back(a > 0 ? weighted[c] / a : plain[c] / n);
            out.push_back(a / n);
        }
    return out;
}

// Every texel counts: random words of alpha and opaque layouts, shrunk by odd ratios, to one pixel
// high or wide, and wide or tall, are the decoded picture's box means to within rounding.
TEST(ScaledRows, SmallerPicturesAreTheBoxMeansOfEveryTexel)
{
    struct Case {
        std::int32_t width, height;
        tqx::PictureSize size;
    };
    const Case sizes[] = {
        {37, 23, {5, 7}},  {37, 23, {36, 22}}, {100, 1, {7, 1}},   {1, 100, {1, 9}}, {1000, 3, {9, 2}},
        {3, 700, {2, 13}}, {64, 64, {1, 1}},   {64, 64, {64, 3}}, {61, 59, {60, 2}},
        // Boxes of 257 rows (the 16-bit sums moved on at the box's last row) and of 300.
        {4, 514, {3, 2}},  {5, 600, {2, 2}},
    };
    const struct {
        const char* name;
        tqx::TChannelBits bits;
    } layouts[] = {
        {"5-6-5-0", {5, 6, 5, 0}}, {"4-4-4-4", {4, 4, 4, 4}},   {"5-5-5-1", {5, 5, 5, 1}},
        {"4-4-4-2", {4, 4, 4, 2}}, {"0-0-0-16", {0, 0, 0, 16}}, {"3-3-2-8", {3, 3, 2, 8}},
        {"3-3-2-0", {3, 3, 2, 0}}, {"5-6-5-1 (no room)", {5, 6, 5, 1}}, {"8-8-8-8 (colour past 16)", {8, 8, 8, 8}},
        {"10-6-0-0", {10, 6, 0, 0}},
    };
    std::uint32_t seed = 12345;
    for (const Case& c : sizes)
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::string(layout.name) + ", " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                         " to " + std::to_string(c.size.Width) + " x " + std::to_string(c.size.Height));
            fixtures::TextureFile file;
            file.width = c.width;
            file.height = c.height;
            file.redBits = layout.bits.RedBits, file.greenBits = layout.bits.GreenBits;
            file.blueBits = layout.bits.BlueBits, file.alphaBits = layout.bits.AlphaBits;
            for (std::int32_t i = 0; i < c.width * c.height; ++i) {
                seed = seed * 1664525u + 1013904223u;
                file.words.push_back(static_cast<std::uint16_t>(seed >> 16));
            }
            TempDir dir;
            tqx::TextureReader reader(dir.write("random.tqx", file.Bytes()));
            const std::vector<double> want = BoxMeans(reader, c.size);
            std::vector<std::uint8_t> rgba(want.size());
            tqx::ReadScaledRows(reader, c.size, tqx::ByteOrder::Bgra, rgba.data(), 4 * c.size.Width);
            int wrong = 0;
            for (std::size_t i = 0; i < want.size(); ++i)
                if (std::abs(rgba[i] - want[i]) > 1 && wrong++ < 5)
                    ADD_FAILURE() << "pixel " << i / 4 << " channel " << i % 4 << ": " << int(rgba[i]) << ", the box "
                                  << want[i];
            EXPECT_EQ(wrong, 0);
        }
}

// A box of 65535 rows of opaque white, the tallest the format allows, with alpha: the column sums
// of 240 * 255 a texel, near 2^32, do not overflow.
TEST(ScaledRows, TheTallestBoxKeepsItsSums)
{
    fixtures::TextureFile file;
    file.width = 2;
    file.height = 65535;
    file.redBits = 4, file.greenBits = 4, file.blueBits = 4, file.alphaBits = 4;
    file.words.assign(2 * 65535, 0xFFFF);
    TempDir dir;
    tqx::TextureReader reader(dir.write("tall.tqx", file.Bytes()));
    std::vector<std::uint8_t> rgba(4);
    tqx::ReadScaledRows(reader, {1, 1}, tqx::ByteOrder::Rgba, rgba.data(), 4);
    EXPECT_EQ(rgba, (std::vector<std::uint8_t>{0xF0, 0xF0, 0xF0, 255})); // 4 bits of 1 decode to 0xF0
}

// The push form names every source row once, top to bottom, then -1, and makes what
// ReadScaledRows makes; rows added after the end change nothing.
TEST(ScaledRows, WriterTakesEveryRowInOrder)
{
    fixtures::TextureFile file;
    file.width = 9;
    file.height = 11;
    file.redBits = 4, file.greenBits = 4, file.blueBits = 4, file.alphaBits = 4;
    for (int i = 0; i < 99; ++i)
        file.words.push_back(static_cast<std::uint16_t>(i * 2654435761u >> 8));
    TempDir dir;
    tqx::TextureReader reader(dir.write("push.tqx", file.Bytes()));
    for (tqx::PictureSize size : {tqx::PictureSize{9, 11}, tqx::PictureSize{4, 3}}) {
        const std::size_t bytes = 4 * std::size_t(size.Width) * std::size_t(size.Height);
        std::vector<std::uint8_t> read(bytes), pushed(bytes);
        tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Rgba, read.data(), 4 * size.Width);
        tqx::ScaledRowWriter writer({9, 11}, reader.Channels(), size, tqx::ByteOrder::Rgba, pushed.data(),
                                    4 * size.Width);
        std::vector<std::int32_t> named;
        for (std::int32_t row = writer.NextRow(); row >= 0 && named.size() < 20; row = writer.NextRow()) {
            named.push_back(row);
            writer.AddRow(file.words.data() + 9 * std::size_t(row));
        }
        writer.AddRow(file.words.data());
        EXPECT_EQ(named, (std::vector<std::int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
        EXPECT_EQ(pushed, read) << size.Width << " x " << size.Height;
    }
}

// Stripes whose period does not divide the box: a filter that took only some rows of each box would
// turn period 5 into a thumbnail of only light or only dark rows, or into a pattern of its own.
// Each box is the mean of all its rows.
TEST(ScaledRows, StripesOfAnyPeriodAreEachBoxsMean)
{
    for (int period : {3, 5, 6, 7, 8, 9, 10, 12, 16, 24}) {
        for (int offset : {0, 1, period / 2}) {
            fixtures::TextureFile file;
            file.width = 16;
            file.height = 4096;
            for (int y = 0; y < file.height; ++y)
                for (int x = 0; x < file.width; ++x)
                    file.words.push_back((y + offset) % period < period / 2 ? 0x07E0 : 0x0000); // green 252 or 0
            TempDir dir;
            tqx::TextureReader reader(dir.write("stripes.tqx", file.Bytes()));
            std::vector<std::uint8_t> rgb(3 * 256);
            tqx::ReadScaledRows(reader, {1, 256}, tqx::ByteOrder::Rgb, rgb.data(), 3);
            for (int y = 0; y < 256; ++y) {
                int light = 0;
                for (int r = 16 * y; r < 16 * y + 16; ++r)
                    light += (r + offset) % period < period / 2;
                ASSERT_NEAR(rgb[3 * std::size_t(y) + 1], 252.0 * light / 16, 0.5)
                    << "period " << period << " offset " << offset << " row " << y;
            }
        }
    }
}

// Fine patterns of a 64 x 64 texture shrunk to 4 x 4 (16 x 16 boxes): every output pixel is the
// box's own mean, with no light or dark rows picked out of the pattern.
struct PatternCase {
    const char* name;
    bool (*white)(int x, int y);
};

class FinePatterns : public ::testing::TestWithParam<PatternCase> {};

TEST_P(FinePatterns, ShrinkToTheBoxMean)
{
    TempDir dir;
    fixtures::TextureFile file;
    file.width = 64;
    file.height = 64;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            file.words.push_back(GetParam().white(x, y) ? 0xFFFF : 0x0000);
    tqx::TextureReader reader(dir.write("p.tqx", file.Bytes()));
    std::vector<std::uint8_t> out(4 * 4 * 4);
    tqx::ReadScaledRows(reader, {4, 4}, tqx::ByteOrder::Rgba, out.data(), 16);
    // White 0xFFFF decodes to 248, 252, 248 (5-6-5), black to 0: half of each, rounded either way.
    const double half[3] = {124, 126, 124};
    for (std::size_t i = 0; i < out.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[i + c], half[c], 0.5) << GetParam().name << " pixel " << i / 4 << " channel " << c;
}

INSTANTIATE_TEST_SUITE_P(
    ScaledRows, FinePatterns,
    ::testing::Values(PatternCase{"rows_1", [](int, int y) { return y % 2 == 0; }},
                      PatternCase{"rows_1_shifted", [](int, int y) { return y % 2 == 1; }},
                      PatternCase{"rows_2", [](int, int y) { return y / 2 % 2 == 0; }},
                      PatternCase{"rows_2_shifted_1", [](int, int y) { return (y + 1) / 2 % 2 == 0; }},
                      PatternCase{"rows_2_shifted_3", [](int, int y) { return (y + 3) / 2 % 2 == 0; }},
                      PatternCase{"rows_4", [](int, int y) { return y / 4 % 2 == 0; }},
                      PatternCase{"rows_8", [](int, int y) { return y / 8 % 2 == 0; }},
                      PatternCase{"columns_1", [](int x, int) { return x % 2 == 0; }},
                      PatternCase{"checkerboard_1", [](int x, int y) { return (x + y) % 2 == 0; }},
                      PatternCase{"checkerboard_2", [](int x, int y) { return (x / 2 + y / 2) % 2 == 0; }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScaledRows, RefusesSizesTheTextureCannotGive)
{
    TempDir dir;
    fixtures::TextureFile file;
    file.width = 2;
    file.height = 2;
    file.words = {1, 2, 3, 4};
    tqx::TextureReader reader(dir.write("c.tqx", file.Bytes()));
    std::vector<std::uint8_t> out(64);
    for (tqx::PictureSize size : {tqx::PictureSize{3, 2}, tqx::PictureSize{2, 3}, tqx::PictureSize{0, 1}}) {
        try {
            tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Bgra, out.data(), 16);
            ADD_FAILURE() << size.Width << " x " << size.Height << " was read";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), tqx::ErrorCode::PictureSize);
        }
    }
}

} // namespace

namespace {

// Each field-sum loop this processor can run adds what the portable loop adds, for whole vectors
// and the words after them, fields at the bottom, the middle and the top of the word, and sums that
// wrap past 16 bits (300 rows of the largest values).
TEST(ScaledRows, EveryFieldSumKernelAddsWhatThePortableLoopAdds)
{
    const tqx::detail::FieldShift shapes[][3] = {
        {{0, 0x1F}, {5, 0x3F}, {11, 0x1F}}, // 5-6-5
        {{0, 0x03}, {2, 0x07}, {5, 0x07}},  // 2-3-3, the high byte left out
        {{15, 0x01}, {8, 0xFF}, {0, 0}},    // one bit at the top, a whole byte, an empty field
    };
    std::uint32_t seed = 99;
    for (tqx::detail::FieldSumKernel kernel : tqx::detail::AvailableFieldSumKernels())
        for (const auto& fields : shapes)
            for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(8), std::size_t(15),
                                      std::size_t(16), std::size_t(17), std::size_t(33), std::size_t(1000)}) {
                SCOPED_TRACE(std::string(tqx::detail::FieldSumKernelName(kernel)) + ", " + std::to_string(count) +
                             " words, field 0 at bit " + std::to_string(fields[0].lo));
                std::vector<std::uint16_t> want(3 * count, 0), got(3 * count, 0), words(count);
                for (int row = 0; row < 300; ++row) {
                    for (std::uint16_t& w : words) {
                        seed = seed * 1664525u + 1013904223u;
                        w = row % 2 ? 0xFFFF : static_cast<std::uint16_t>(seed >> 16);
                    }
                    tqx::detail::AddFieldsPortable(fields, words.data(), count, want.data());
                    tqx::detail::AddFieldsWith(kernel, fields, words.data(), count, got.data());
                }
                EXPECT_EQ(got, want);
            }
}

} // namespace
