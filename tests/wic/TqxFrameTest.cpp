// The pixels the WIC decoder hands out and the requests it refuses, without COM.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "ScaledRows.h"
#include "TextureBytes.h"
#include "FileError.h"
#include "TextureReader.h"
#include "TqxFrame.h"

namespace {

using tqx::CopyResult;
using tqx::FrameRect;

// The bytes of a file, as an IStream gives them; remembers the lowest and highest byte read.
class MemorySource final : public tqx::ByteSource {
public:
    explicit MemorySource(std::string bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::uint64_t> KnownSize() const override { return bytes_.size(); }
    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override
    {
        if (offset > bytes_.size() || count > bytes_.size() - offset)
            throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        std::memcpy(dst, bytes_.data() + offset, count);
        if (count > 0) {
            lowest = std::min(lowest, offset);
            highest = std::max(highest, offset + count - 1);
        }
    }
    void Forget()
    {
        lowest = std::numeric_limits<std::uint64_t>::max();
        highest = 0;
    }
    std::uint64_t lowest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t highest = 0;

private:
    std::string bytes_;
};

fixtures::TextureFile Texture(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a)
{
    fixtures::TextureFile file;
    file.width = 5;
    file.height = 3;
    file.redBits = r;
    file.greenBits = g;
    file.blueBits = b;
    file.alphaBits = a;
    for (int i = 0; i < file.width * file.height; ++i)
        file.words.push_back(static_cast<std::uint16_t>(0x1234 + i * 0x1111)); // every nibble varies
    return file;
}

tqx::TqxFrame Open(const fixtures::TextureFile& file)
{
    return tqx::TqxFrame(std::make_unique<MemorySource>(file.Bytes()));
}

// The whole frame, rows packed.
std::vector<std::uint8_t> Whole(tqx::TqxFrame& frame)
{
    const std::uint32_t stride = frame.BytesPerPixel() * static_cast<std::uint32_t>(frame.Width());
    std::vector<std::uint8_t> pixels(std::size_t{stride} * static_cast<std::size_t>(frame.Height()));
    EXPECT_EQ(frame.CopyPixels(nullptr, stride, static_cast<std::uint32_t>(pixels.size()), pixels.data()),
              CopyResult::Done);
    return pixels;
}

TEST(WicFrame, LayoutWithoutAlphaGivesTheViewersColoursAsBgr)
{
    const auto file = Texture(5, 6, 5, 0);
    auto frame = Open(file);
    ASSERT_FALSE(frame.HasAlpha());
    ASSERT_EQ(frame.BytesPerPixel(), 3u);
    const auto pixels = Whole(frame);
    const std::string rgb = file.ExpectedRgb();
    ASSERT_EQ(pixels.size(), rgb.size());
    for (std::size_t i = 0; i < pixels.size(); i += 3) {
        EXPECT_EQ(pixels[i], static_cast<std::uint8_t>(rgb[i + 2])) << "blue of pixel " << i / 3;
        EXPECT_EQ(pixels[i + 1], static_cast<std::uint8_t>(rgb[i + 1])) << "green of pixel " << i / 3;
        EXPECT_EQ(pixels[i + 2], static_cast<std::uint8_t>(rgb[i])) << "red of pixel " << i / 3;
    }
}

// With alpha bits: the picture every other program is handed (ReadScaledRows at the texture's own
// size, BGRA), for layouts whose alpha field is as stated and one where only part of it fits.
TEST(WicFrame, LayoutWithAlphaGivesTheSharedBgraPicture)
{
    for (const auto& file : {Texture(4, 4, 4, 4), Texture(5, 5, 5, 1), Texture(5, 5, 5, 4)}) {
        SCOPED_TRACE(file.alphaBits);
        auto frame = Open(file);
        ASSERT_TRUE(frame.HasAlpha());
        const auto pixels = Whole(frame);
        tqx::TextureReader reader(std::make_unique<MemorySource>(file.Bytes()));
        std::vector<std::uint8_t> expected(pixels.size());
        tqx::ReadScaledRows(reader, {file.width, file.height}, tqx::ByteOrder::Bgra, expected.data(),
                            file.width * 4);
        EXPECT_EQ(pixels, expected);
    }
}

// The one alpha rule: a layout with alpha bits whose every pixel has them 0 is opaque, not
// invisible. The frame still says 32bppBGRA (known from the head), with every alpha byte 255 and
// the viewer's colours; a rectangle taken on its own follows the rule of the whole texture.
TEST(WicFrame, AllClearAlphaIsOpaque)
{
    for (const auto& [r, g, b, a, clear] : {std::tuple{5, 5, 5, 1, 0x7FFF}, std::tuple{4, 4, 4, 4, 0x0FFF}}) {
        SCOPED_TRACE(a);
        fixtures::TextureFile file;
        file.width = 16;
        file.height = 8;
        file.redBits = r, file.greenBits = g, file.blueBits = b, file.alphaBits = a;
        for (int i = 0; i < file.width * file.height; ++i)
            file.words.push_back(static_cast<std::uint16_t>((0x1234 + i * 0x0777) & clear));
        auto frame = Open(file);
        ASSERT_TRUE(frame.HasAlpha());
        const auto pixels = Whole(frame);
        const std::string rgb = file.ExpectedRgb();
        ASSERT_EQ(pixels.size(), rgb.size() / 3 * 4);
        for (std::size_t i = 0; i < pixels.size() / 4; ++i) {
            EXPECT_EQ(pixels[4 * i], static_cast<std::uint8_t>(rgb[3 * i + 2])) << "blue of pixel " << i;
            EXPECT_EQ(pixels[4 * i + 1], static_cast<std::uint8_t>(rgb[3 * i + 1])) << "green of pixel " << i;
            EXPECT_EQ(pixels[4 * i + 2], static_cast<std::uint8_t>(rgb[3 * i])) << "red of pixel " << i;
            EXPECT_EQ(pixels[4 * i + 3], 255) << "alpha of pixel " << i;
        }
        // One pixel with an alpha bit set, in the last row: a rectangle of the first row alone
        // then takes the words' alpha, as the whole picture does.
        file.words.back() = static_cast<std::uint16_t>(file.words.back() | ~clear);
        auto withAlpha = Open(file);
        const FrameRect firstRow{0, 0, file.width, 1};
        std::vector<std::uint8_t> row(std::size_t(file.width) * 4);
        ASSERT_EQ(withAlpha.CopyPixels(&firstRow, std::uint32_t(row.size()), std::uint32_t(row.size()), row.data()),
                  CopyResult::Done);
        EXPECT_EQ(row[3], 0);
    }
}

// A texture without pixels is no picture: refused when the frame is made, with the converter's
// own text, rather than handed out as a 0 x N frame.
TEST(WicFrame, TexturesWithoutPixelsAreRefused)
{
    for (const auto& [w, h] : {std::pair{0, 0}, std::pair{0, 96}, std::pair{7, 0}}) {
        auto file = Texture(5, 6, 5, 0);
        file.width = w;
        file.height = h;
        file.words.clear();
        try {
            Open(file);
            ADD_FAILURE() << w << " x " << h << " opened";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), tqx::ErrorCode::PictureSize);
            EXPECT_STREQ(e.what(), ("Picture size " + std::to_string(w) + " x " + std::to_string(h) +
                                    " has no pixels").c_str());
        }
    }
}

// A rectangle inside, at a stride with room to spare: each row is that part of the whole frame,
// the bytes between rows are left alone, and only the rectangle's rows are read (after the first
// copy of a layout with alpha, which looks for a pixel with an alpha bit set from the first row on).
TEST(WicFrame, RectangleIsThatPartOfTheWholeAndReadsOnlyItsRows)
{
    for (const auto& file : {Texture(5, 6, 5, 0), Texture(4, 4, 4, 4)}) {
        auto whole = Open(file);
        const auto all = Whole(whole);
        auto source = std::make_unique<MemorySource>(file.Bytes());
        MemorySource* seen = source.get();
        tqx::TqxFrame frame(std::move(source));
        const std::uint32_t bpp = frame.BytesPerPixel();
        const FrameRect rect{1, 1, 3, 1};
        const std::uint32_t stride = bpp * 3 + 5;
        std::vector<std::uint8_t> part(stride * 2, 0xEE);
        const FrameRect first{0, 0, 1, 1};
        ASSERT_EQ(frame.CopyPixels(&first, stride, stride, part.data()), CopyResult::Done);
        std::fill(part.begin(), part.end(), std::uint8_t{0xEE});
        seen->Forget();
        ASSERT_EQ(frame.CopyPixels(&rect, stride, stride * 2, part.data()), CopyResult::Done);
        EXPECT_EQ(std::memcmp(part.data(), all.data() + (5 + 1) * bpp, 3 * bpp), 0);
        for (std::size_t i = 3 * bpp; i < part.size(); ++i)
            EXPECT_EQ(part[i], 0xEE) << "byte " << i << " past the row";
        const std::uint64_t row1 = 28 + 5 * 2; // header and descriptor, then one row of words
        EXPECT_GE(seen->lowest, row1);
        EXPECT_LT(seen->highest, row1 + 5 * 2);

        const FrameRect corner{4, 1, 1, 2};
        ASSERT_EQ(frame.CopyPixels(&corner, bpp, 2 * bpp, part.data()), CopyResult::Done);
        EXPECT_EQ(std::memcmp(part.data(), all.data() + (5 + 4) * bpp, bpp), 0);
        EXPECT_EQ(std::memcmp(part.data() + bpp, all.data() + (10 + 4) * bpp, bpp), 0);
    }
}

// Requests checked before anything is read or written: the buffer keeps its bytes.
TEST(WicFrame, RequestsOutsideTheFrameOrTheBufferAreRefused)
{
    constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
    auto frame = Open(Texture(4, 4, 4, 4)); // 5 x 3, 4 bytes a pixel
    struct Case {
        const char* what;
        FrameRect rect;
        std::uint32_t stride, size;
        CopyResult result;
    };
    const Case cases[] = {
        {"left of the frame", {-1, 0, 1, 1}, 20, 60, CopyResult::BadRectangle},
        {"above the frame", {0, -1, 1, 1}, 20, 60, CopyResult::BadRectangle},
        {"negative width", {0, 0, -1, 1}, 20, 60, CopyResult::BadRectangle},
        {"negative height", {0, 0, 1, -1}, 20, 60, CopyResult::BadRectangle},
        {"one column too wide", {1, 0, 5, 1}, 20, 60, CopyResult::BadRectangle},
        {"one row too tall", {0, 1, 1, 3}, 20, 60, CopyResult::BadRectangle},
        {"starting past the right edge", {5, 0, 1, 1}, 20, 60, CopyResult::BadRectangle},
        {"X + Width past 2^31", {kMax, 0, kMax, 1}, 20, 60, CopyResult::BadRectangle},
        {"Y + Height past 2^31", {0, kMax, 1, kMax}, 20, 60, CopyResult::BadRectangle},
        {"stride a byte below the row", {0, 0, 5, 3}, 19, 60, CopyResult::BadStride},
        {"buffer a byte short", {0, 0, 5, 3}, 20, 59, CopyResult::BufferTooSmall},
        {"last row needs only its own bytes", {0, 0, 5, 3}, 32, 32 * 2 + 20, CopyResult::Done},
        {"last row a byte short at a wide stride", {0, 0, 5, 3}, 32, 32 * 2 + 19, CopyResult::BufferTooSmall},
        {"stride near 2^32 over three rows", {0, 0, 5, 3}, 0xFFFFFFFFu, 0xFFFFFFFFu, CopyResult::BufferTooSmall},
        {"no columns", {2, 0, 0, 3}, 0, 0, CopyResult::Done},
        {"no rows at the bottom edge", {0, 3, 5, 0}, 0, 0, CopyResult::Done},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> buffer(200, 0xEE);
        EXPECT_EQ(frame.CopyPixels(&c.rect, c.stride, c.size, buffer.data()), c.result);
        if (c.result != CopyResult::Done) {
            EXPECT_EQ(buffer, std::vector<std::uint8_t>(200, 0xEE));
        }
    }
    EXPECT_EQ(frame.CopyPixels(nullptr, 20, 60, nullptr), CopyResult::NoBuffer);
}

// What the decoder turns into failing HRESULTs: the reader's own errors, at opening and when the
// source no longer holds the rows.
TEST(WicFrame, BadTexturesAndLostBytesThrowTheReadersErrors)
{
    auto truncated = Texture(5, 6, 5, 0);
    truncated.keepBytes = 28 + 5 * 3 * 2 - 1;
    try {
        Open(truncated);
        FAIL() << "a texture a byte short opened";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::StreamRead);
    }
    auto negative = Texture(5, 6, 5, 0);
    negative.width = -5;
    try {
        Open(negative);
        FAIL() << "a texture of negative width opened";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::PictureSize);
    }

    // A source that knows a size but has lost the bytes since (a file cut while open).
    class Shrunk final : public tqx::ByteSource {
    public:
        explicit Shrunk(std::string bytes) : bytes_(std::move(bytes)) {}
        std::optional<std::uint64_t> KnownSize() const override { return bytes_.size(); }
        void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override
        {
            if (offset >= 28) // the pixels are gone
                throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
            std::memcpy(dst, bytes_.data() + offset, count);
        }

    private:
        std::string bytes_;
    };
    tqx::TqxFrame frame(std::make_unique<Shrunk>(Texture(5, 6, 5, 0).Bytes()));
    std::vector<std::uint8_t> buffer(45);
    EXPECT_THROW(frame.CopyPixels(nullptr, 15, 45, buffer.data()), tqx::FileError);
}

} // namespace
