// The scaled reading with alpha that the plugin, the loader and the thumbnailer share.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "../texture/TextureFixtures.h"
#include "ScaledRows.h"
#include "TextureError.h"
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

// The rows each box reads: all of a box of up to 4 rows, otherwise one in each quarter, in order.
// In a box of a multiple of 16 rows they fall on every residue modulo 4, and the boxes do not all
// read the same rows: over many boxes of 16 rows every one of the 24 orders of 0..3 comes up.
TEST(ScaledRows, RowsReadOfBoxTakeOneRowOfEachQuarter)
{
    for (std::int32_t rows : {1, 2, 3, 4, 5, 6, 7, 15, 16, 17, 20, 31, 32, 33, 48, 64, 256, 4096, 65535}) {
        std::set<std::vector<std::int32_t>> seen;
        for (std::int32_t box = 0; box < 2000; ++box) {
            std::int32_t offsets[tqx::kRowsPerBox];
            const std::int32_t n = tqx::RowsReadOfBox(box, rows, offsets);
            ASSERT_EQ(n, std::min(rows, tqx::kRowsPerBox)) << rows;
            std::int32_t again[tqx::kRowsPerBox];
            tqx::RowsReadOfBox(box, rows, again);
            std::vector<std::int32_t> residues;
            for (std::int32_t i = 0; i < n; ++i) {
                EXPECT_EQ(offsets[i], again[i]) << "box " << box << " of " << rows << " rows";
                const std::int32_t start = rows <= tqx::kRowsPerBox ? i : i * rows / 4;
                const std::int32_t end = rows <= tqx::kRowsPerBox ? i + 1 : (i + 1) * rows / 4;
                EXPECT_TRUE(offsets[i] >= start && offsets[i] < end)
                    << "box " << box << " of " << rows << " rows: row " << offsets[i] << " outside quarter " << i;
                residues.push_back(offsets[i] % 4);
            }
            if (rows % 16 == 0) {
                std::vector<std::int32_t> sorted = residues;
                std::sort(sorted.begin(), sorted.end());
                EXPECT_EQ(sorted, (std::vector<std::int32_t>{0, 1, 2, 3})) << "box " << box << " of " << rows;
            }
            seen.insert(residues);
        }
        if (rows == 16) {
            EXPECT_EQ(seen.size(), 24u);
        }
    }
}

// Stripes whose period does not divide the box: boxes that all read the same phases of their rows
// (rows 0, 5, 10 and 15 of every 16, say) turn period 5 into a thumbnail of only light or only dark
// rows, and others into a wrong level or a pattern of their own. Rows chosen box by box leave each
// box off by its own amount, so that down a tall thumbnail the error averages out: the column's
// mean is the stripes' mean.
TEST(ScaledRows, StripesOfAnyPeriodKeepTheirMeanDownTheThumbnail)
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
            double mean = 0;
            for (int y = 0; y < 256; ++y)
                mean += rgb[3 * std::size_t(y) + 1];
            mean /= 256;
            EXPECT_NEAR(mean, 252.0 * (period / 2) / period, 10) << "period " << period << " offset " << offset;
        }
    }
}

// Fine patterns of a 64 x 64 texture shrunk to 4 x 4 (16 x 16 boxes, 4 of their rows read): every
// output pixel is the box's own mean, as a box filter over every row gives, with no light or dark
// rows picked out of the pattern.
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
        } catch (const tqx::TextureError& e) {
            EXPECT_EQ(e.Code(), tqx::ErrorCode::PictureSize);
        }
    }
}

} // namespace
