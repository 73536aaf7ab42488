#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

#include "PixelEncoder.h"
#include "FileError.h"
#include "TextureFixtures.h"
#include "TextureLayout.h"
#include "TextureWords.h"

namespace {

// A 3 x 2 version-1 texture of the given layout whose pixel (x, y) holds `words[y * 3 + x]`.
std::string Texture(const std::vector<std::uint16_t>& words, std::int32_t r, std::int32_t g, std::int32_t b,
                    std::int32_t a)
{
    return Bytes().header(1, 3, 2).channels(r, g, b, a).words(words).str();
}

} // namespace

TEST(ReadStoredWord, EveryPixelInsideAndNoneOutside)
{
    TempDir dir;
    const std::vector<std::uint16_t> words{0x0001, 0x0203, 0xF800, 0x07E0, 0x001F, 0xFFFF};
    const auto path = dir.write("t.tqx", Texture(words, 5, 6, 5, 0));
    tqx::TextureReader reader(path);
    for (std::int32_t y = 0; y < 2; ++y)
        for (std::int32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(tqx::ReadStoredWord(reader, x, y), words[std::size_t(y * 3 + x)]) << x << ", " << y;
            EXPECT_EQ(tqx::ReadStoredWord(path, x, y), words[std::size_t(y * 3 + x)]) << x << ", " << y;
        }
    const struct {
        std::int32_t x, y;
    } outside[] = {{-1, 0}, {0, -1}, {3, 0}, {0, 2}, {3, 2}};
    for (const auto& p : outside) {
        EXPECT_THROW(tqx::ReadStoredWord(reader, p.x, p.y), std::out_of_range) << p.x << ", " << p.y;
        EXPECT_THROW(tqx::ReadStoredWord(path, p.x, p.y), std::out_of_range) << p.x << ", " << p.y;
    }
}

TEST(ReadStoredWord, FileThatShrankOrIsGoneIsAnError)
{
    TempDir dir;
    const auto path = dir.write("t.tqx", Texture({1, 2, 3, 4, 5, 6}, 5, 6, 5, 0));
    tqx::TextureReader reader(path);
    std::filesystem::resize_file(path, 28 + 3 * 2); // the first row only
    EXPECT_EQ(tqx::ReadStoredWord(reader, 2, 0), 3);
    try {
        tqx::ReadStoredWord(reader, 0, 1);
        FAIL() << "no error for a row past the end";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::StreamRead);
        EXPECT_STREQ(e.what(), "Stream read error");
    }
    std::filesystem::remove(path);
    try {
        tqx::ReadStoredWord(path, 0, 0);
        FAIL() << "no error for a missing file";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::CannotOpen);
    }
}

TEST(ReadAlphaPlane, TopBitsScaledToBytes)
{
    const struct {
        const char* layout;
        std::int32_t r, g, b, a;
        std::vector<std::uint16_t> words;
        std::vector<std::uint8_t> plane;
    } cases[] = {
        {"5-6-5-0", 5, 6, 5, 0, {0xFFFF, 0x0000, 0x8000, 0x1234, 0x7FFF, 0xF800}, {255, 255, 255, 255, 255, 255}},
        {"5-5-5-1", 5, 5, 5, 1, {0x8000, 0x7FFF, 0xFFFF, 0x0000, 0x801F, 0x7C00}, {255, 0, 255, 0, 255, 0}},
        {"4-4-4-4", 4, 4, 4, 4, {0x0FFF, 0x1000, 0x7000, 0x8000, 0xF000, 0xEFFF}, {0, 17, 119, 136, 255, 238}},
        // More top bits claimed than the word has room for: only the room counts.
        {"5-5-5-4", 5, 5, 5, 4, {0x8000, 0x7FFF, 0xFFFF, 0x0000, 0x801F, 0x7C00}, {255, 0, 255, 0, 255, 0}},
    };
    for (const auto& c : cases) {
        TempDir dir;
        tqx::TextureReader reader(dir.write("t.tqx", Texture(c.words, c.r, c.g, c.b, c.a)));
        // Rows 5 bytes apart, the gaps left as they were.
        std::vector<std::uint8_t> dst(10, 0xAA);
        tqx::ReadAlphaPlane(reader, dst.data(), 5);
        for (std::size_t i = 0; i < 6; ++i) {
            EXPECT_EQ(dst[(i / 3) * 5 + i % 3], c.plane[i]) << c.layout << " pixel " << i;
            EXPECT_EQ(tqx::AlphaOf(c.words[i], {c.r, c.g, c.b, c.a}), c.plane[i]) << c.layout << " pixel " << i;
        }
        for (std::size_t gap : {3, 4, 8, 9})
            EXPECT_EQ(dst[gap], 0xAA) << c.layout << " byte " << gap;
    }
}

TEST(ReadAlphaPlane, FileThatShrankIsAnError)
{
    TempDir dir;
    const auto path = dir.write("t.tqx", Texture({1, 2, 3, 4, 5, 6}, 5, 5, 5, 1));
    tqx::TextureReader reader(path);
    std::filesystem::resize_file(path, 28 + 5 * 2);
    std::vector<std::uint8_t> dst(6);
    EXPECT_THROW(tqx::ReadAlphaPlane(reader, dst.data(), 3), tqx::FileError);
}

// A picture handed out with AlphaOf and encoded again (each channel keeps its top bits) must give
// back the stored alpha: every value of every alpha width a layout can have.
TEST(AlphaOf, EncodingItsValueGivesBackTheStoredBits)
{
    for (const char* layout : {"5-5-5-1", "6-4-4-2", "4-4-5-3", "4-4-4-4", "1-5-5-5", "2-3-5-6", "1-2-6-7", "0-4-4-8"}) {
        const tqx::TChannelBits bits = tqx::ParseLayout(layout);
        const tqx::PixelEncoder encoder(bits);
        const int shift = bits.RedBits + bits.GreenBits + bits.BlueBits;
        for (unsigned value = 0; value < (1u << bits.AlphaBits); ++value) {
            const auto word = static_cast<std::uint16_t>(value << shift);
            const std::uint8_t alpha = tqx::AlphaOf(word, bits);
            EXPECT_EQ(encoder.Encode(0, 0, 0, alpha), word) << layout << " alpha " << value << " -> " << int(alpha);
        }
    }
}

TEST(CarriesAlpha, OnlyALayoutWithAlphaAndSomePixelsBitsSet)
{
    const struct {
        const char* what;
        std::int32_t r, g, b, a;
        std::vector<std::uint16_t> words;
        bool carries;
    } cases[] = {
        {"no alpha bits", 5, 6, 5, 0, {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, false},
        {"all clear", 5, 5, 5, 1, {0x7FFF, 0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x001F}, false},
        {"last pixel only", 5, 5, 5, 1, {0x7FFF, 0x7FFF, 0x0000, 0x7C00, 0x03E0, 0x801F}, true},
        {"lowest alpha bit", 4, 4, 4, 4, {0x0FFF, 0x0FFF, 0x0FFF, 0x1000, 0x0FFF, 0x0FFF}, true},
        // Top bits past the room of the word are not alpha.
        {"room for 1 of 4", 5, 5, 5, 4, {0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF, 0x7FFF}, false},
    };
    for (const auto& c : cases) {
        TempDir dir;
        tqx::TextureReader reader(dir.write("t.tqx", Texture(c.words, c.r, c.g, c.b, c.a)));
        EXPECT_EQ(tqx::CarriesAlpha(reader), c.carries) << c.what;
        const tqx::AlphaField field = tqx::AlphaFieldOf({c.r, c.g, c.b, c.a});
        EXPECT_EQ(tqx::AnyAlphaBits(c.words.data(), c.words.size(), field), c.carries) << c.what;
        EXPECT_FALSE(tqx::AnyAlphaBits(c.words.data(), 0, field)) << c.what;
    }
}
