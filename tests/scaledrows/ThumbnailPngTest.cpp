// The thumbnails' PNG writer, read back by the program's own PNG reader, and its text chunks.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../texture/TextureFixtures.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "ThumbnailPng.h"

namespace {

std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The chunks of a PNG in order: type and data.
std::vector<std::pair<std::string, std::string>> Chunks(const std::vector<std::uint8_t>& png)
{
    std::vector<std::pair<std::string, std::string>> chunks;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = Be32(png.data() + at);
        const char* type = reinterpret_cast<const char*>(png.data() + at + 4);
        chunks.emplace_back(std::string(type, 4), std::string(type + 4, length));
        at += 12 + length;
    }
    return chunks;
}

// Pictures in which each filter has rows to win (flat, ramps across and down, noise), at sizes of one
// pixel, one row, one column and one too large for a single IDAT chunk, with alpha and without,
// come back pixel for pixel, from rows with padding between them; the smooth ones come out well
// below their raw size. Without alpha the alpha bytes given are not read: every pixel reads opaque.
TEST(ThumbnailPng, EveryPictureReadsBackAsItWasGiven)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool smooth;
        bool alpha;
    };
    const Case cases[] = {{"flat", 1, 1, true, false},    {"flat", 1, 1, true, true},
                          {"ramp", 200, 1, true, false},  {"ramp", 1, 90, true, true},
                          {"ramp", 97, 61, true, false},  {"ramp", 97, 61, true, true},
                          {"noise", 33, 17, false, true}, {"noise", 333, 70, false, false},
                          {"noise", 333, 70, false, true}, {"mixed", 150, 150, false, false}};
    std::uint32_t seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.alpha ? " RGBA" : " RGB"));
        const std::ptrdiff_t stride = 4 * c.width + 5;
        std::vector<std::uint8_t> rgba(std::size_t(stride) * std::size_t(c.height), 0xEE);
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                for (int k = 0; k < 4; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    const unsigned noise = seed >> 24;
                    const unsigned ramp = unsigned(x * (k + 1) + y * (4 - k));
                    const bool noisy = std::string(c.name) == "noise" || (std::string(c.name) == "mixed" && y % 3 == 0);
                    rgba[std::size_t(y * stride + 4 * x + k)] =
                        static_cast<std::uint8_t>(std::string(c.name) == "flat" ? 0x42 : noisy ? noise : ramp);
                }
        const std::vector<std::uint8_t> png =
            tqx::EncodeThumbnailPng(c.width, c.height, rgba.data(), stride, c.alpha);
        ASSERT_GT(png.size(), 26u);
        EXPECT_EQ(png[25], c.alpha ? 6 : 2) << "the colour type";
        if (c.smooth && c.width * c.height > 1000) {
            EXPECT_LT(png.size(), std::size_t(c.width) * std::size_t(c.height) * (c.alpha ? 4 : 3) / 4);
        }
        TempDir dir;
        const auto path = dir.path() / "thumbnail.png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    std::streamsize(png.size()));
        const auto reader = tqx::OpenPicture(path);
        ASSERT_EQ(reader->Width(), c.width);
        ASSERT_EQ(reader->Height(), c.height);
        EXPECT_EQ(reader->HasAlpha(), c.alpha);
        std::vector<std::uint8_t> bgra(4 * std::size_t(c.width) * std::size_t(c.height));
        reader->ReadRows(0, c.height, bgra.data(), 4 * c.width);
        int wrong = 0;
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                for (int k = 0; k < 4; ++k) {
                    const int got = bgra[std::size_t(4 * (y * c.width + x) + k)];
                    const int given = rgba[std::size_t(y * stride + 4 * x + (k == 3 ? 3 : 2 - k))];
                    const int want = k == 3 && !c.alpha ? 255 : given;
                    if (got != want && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " byte " << k << ": " << got << ", wanted " << want;
                }
        EXPECT_EQ(wrong, 0);
    }
}

// Texts go before the image data in the order given: ASCII ones as tEXt, where the thumbnail
// cache's readers look for Thumb::URI and Thumb::MTime, others as uncompressed UTF-8 iTXt; the
// file still reads. Keywords PNG does not allow, and texts with NUL, are refused.
TEST(ThumbnailPng, TextsComeBeforeTheImageData)
{
    const std::uint8_t pixel[4] = {1, 2, 3, 4};
    const std::vector<tqx::PngText> texts = {{"Thumb::URI", "file:///tmp/a%20b.tqx"},
                                             {"Thumb::MTime", "1700000000"},
                                             {"X-TQX-Error", "Cannot open file /tmp/\xC3\xA9t\xC3\xA9.tqx"},
                                             {"Empty", ""}};
    const std::vector<std::uint8_t> png = tqx::EncodeThumbnailPng(1, 1, pixel, 4, true, texts);
    const auto chunks = Chunks(png);
    ASSERT_GE(chunks.size(), 8u);
    EXPECT_EQ(chunks[0].first, "IHDR");
    EXPECT_EQ(chunks[1].first, "sRGB");
    EXPECT_EQ(chunks[2], std::make_pair(std::string("tEXt"), std::string("Thumb::URI\0file:///tmp/a%20b.tqx", 32)));
    EXPECT_EQ(chunks[3], std::make_pair(std::string("tEXt"), std::string("Thumb::MTime\0001700000000", 23)));
    EXPECT_EQ(chunks[4], std::make_pair(std::string("iTXt"),
                                        std::string("X-TQX-Error\0\0\0\0\0", 16) + texts[2].Text));
    EXPECT_EQ(chunks[5], std::make_pair(std::string("tEXt"), std::string("Empty\0", 6)));
    EXPECT_EQ(chunks[6].first, "IDAT");
    EXPECT_EQ(chunks.back().first, "IEND");

    TempDir dir;
    const auto path = dir.path() / "texts.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), std::streamsize(png.size()));
    std::uint8_t bgra[4] = {};
    tqx::OpenPicture(path)->ReadRows(0, 1, bgra, 4);
    EXPECT_EQ(std::vector<int>(bgra, bgra + 4), (std::vector<int>{3, 2, 1, 4}));

    for (const tqx::PngText& bad : {tqx::PngText{"", "x"}, tqx::PngText{" Lead", "x"}, tqx::PngText{"Trail ", "x"},
                                    tqx::PngText{"Two  spaces", "x"}, tqx::PngText{std::string(80, 'k'), "x"},
                                    tqx::PngText{"Caf\xC3\xA9", "x"}, tqx::PngText{"Nul", std::string("a\0b", 3)}}) {
        SCOPED_TRACE(bad.Keyword);
        EXPECT_THROW(tqx::EncodeThumbnailPng(1, 1, pixel, 4, false, std::vector<tqx::PngText>{bad}),
                     std::invalid_argument);
    }
    EXPECT_NO_THROW(tqx::EncodeThumbnailPng(1, 1, pixel, 4, false, std::vector<tqx::PngText>{{std::string(79, 'k'), "x"}}));
    EXPECT_THROW(tqx::EncodeThumbnailPng(0, 1, pixel, 4, false), std::invalid_argument);
}

} // namespace
