// The thumbnailer's PNG, read back by the program's own PNG reader.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "../texture/TextureFixtures.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "ThumbnailPng.h"

namespace {

// Pictures in which each filter has rows to win (flat, ramps across and down, noise), at sizes of one
// pixel, one row, one column and one too large for a single IDAT chunk, come back pixel for pixel,
// from rows with padding between them; the smooth ones come out well below their raw size.
TEST(ThumbnailPng, EveryPictureReadsBackAsItWasGiven)
{
    struct Case {
        const char* name;
        std::int32_t width, height;
        bool smooth;
    };
    const Case cases[] = {{"flat", 1, 1, true},    {"ramp", 200, 1, true},  {"ramp", 1, 90, true},
                          {"ramp", 97, 61, true},  {"noise", 33, 17, false}, {"noise", 333, 70, false},
                          {"mixed", 150, 150, false}};
    std::uint32_t seed = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::ptrdiff_t stride = 3 * c.width + 5;
        std::vector<std::uint8_t> bgr(std::size_t(stride) * std::size_t(c.height), 0xEE);
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k) {
                    seed = seed * 1664525u + 1013904223u;
                    const unsigned noise = seed >> 24;
                    const unsigned ramp = unsigned(x * (k + 1) + y * (3 - k));
                    const bool noisy = std::string(c.name) == "noise" || (std::string(c.name) == "mixed" && y % 3 == 0);
                    bgr[std::size_t(y * stride + 3 * x + k)] =
                        static_cast<std::uint8_t>(std::string(c.name) == "flat" ? 0x42 : noisy ? noise : ramp);
                }
        const std::vector<std::uint8_t> png = tqx::EncodeThumbnailPng(c.width, c.height, bgr.data(), stride);
        if (c.smooth && c.width * c.height > 1000) {
            EXPECT_LT(png.size(), std::size_t(c.width) * std::size_t(c.height) * 3 / 4);
        }
        TempDir dir;
        const auto path = dir.path() / "thumbnail.png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png.data()),
                                                    std::streamsize(png.size()));
        const auto reader = tqx::OpenPicture(path);
        ASSERT_EQ(reader->Width(), c.width);
        ASSERT_EQ(reader->Height(), c.height);
        EXPECT_FALSE(reader->HasAlpha());
        std::vector<std::uint8_t> bgra(4 * std::size_t(c.width) * std::size_t(c.height));
        reader->ReadRows(0, c.height, bgra.data(), 4 * c.width);
        int wrong = 0;
        for (std::int32_t y = 0; y < c.height; ++y)
            for (std::int32_t x = 0; x < c.width; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int got = bgra[std::size_t(4 * (y * c.width + x) + k)];
                    const int want = bgr[std::size_t(y * stride + 3 * x + k)];
                    if (got != want && wrong++ < 5)
                        ADD_FAILURE() << "pixel " << x << ", " << y << " byte " << k << ": " << got << ", given " << want;
                }
        EXPECT_EQ(wrong, 0);
    }
}

} // namespace
