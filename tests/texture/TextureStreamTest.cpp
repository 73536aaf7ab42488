// A texture pushed in pieces (TextureStream): the picture ReadScaledRows makes from its file, told
// band by band, and each fault refused with its error before any memory is asked for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "FileError.h"
#include "ScaledRows.h"
#include "TextureFixtures.h"
#include "TextureReader.h"
#include "TextureStream.h"

namespace {

// A caller that wants a given size, keeps the picture in a vector and records what it is told.
class Recorder final : public tqx::StreamPicture {
public:
    explicit Recorder(tqx::PictureSize wanted = {-1, -1}, tqx::ByteOrder order = tqx::ByteOrder::Rgba)
        : wanted_(wanted), order_(order)
    {
    }
    tqx::PictureSize Wanted(tqx::PictureSize full, const tqx::TChannelBits&) override
    {
        full_ = full;
        return wanted_;
    }
    tqx::PictureTarget Allocate(tqx::PictureSize size, const tqx::TChannelBits&) override
    {
        size_ = size;
        ++allocations;
        if (refuseMemory)
            return {};
        stride_ = std::ptrdiff_t(tqx::BytesPerPixel(order_)) * size.Width;
        pixels.assign(std::size_t(stride_) * std::size_t(size.Height), 0xEE);
        return {pixels.data(), stride_, order_};
    }
    void Prepared() override { events += "P"; }
    void Updated(tqx::RowBand band) override
    {
        bands.push_back(band);
        events += "U";
    }

    tqx::PictureSize Size() const { return size_; }
    bool refuseMemory = false;
    int allocations = 0;
    std::vector<std::uint8_t> pixels;
    std::vector<tqx::RowBand> bands;
    std::string events;

private:
    tqx::PictureSize wanted_;
    tqx::ByteOrder order_;
    tqx::PictureSize full_, size_;
    std::ptrdiff_t stride_ = 0;
};

// Pushes `bytes` in pieces of `piece` bytes (the last one shorter).
void Push(tqx::TextureStream& stream, const std::string& bytes, std::size_t piece)
{
    for (std::size_t at = 0; at < bytes.size(); at += piece)
        stream.Append(reinterpret_cast<const std::uint8_t*>(bytes.data()) + at, std::min(piece, bytes.size() - at));
}

fixtures::TextureFile Scattered(std::int32_t width, std::int32_t height, std::uint16_t mask = 0xFFFF)
{
    fixtures::TextureFile file;
    file.width = width;
    file.height = height;
    file.redBits = 4, file.greenBits = 4, file.blueBits = 4, file.alphaBits = 4;
    for (std::int32_t i = 0; i < width * height; ++i)
        file.words.push_back(static_cast<std::uint16_t>((i * 2654435761u >> 8) & mask));
    return file;
}

// The bands told are rows in order, each once, from the top; the row below the last of them.
std::int32_t BandsInOrder(const std::vector<tqx::RowBand>& bands)
{
    std::int32_t next = 0;
    for (const tqx::RowBand& band : bands) {
        EXPECT_EQ(band.Top, next);
        EXPECT_GT(band.Count, 0);
        next = band.Top + band.Count;
    }
    return next;
}

} // namespace

// In pieces of any size, whole or smaller, version 1 or version 0 with an extra block: the picture is
// the one ReadScaledRows reads from the file, prepared once before the first band.
TEST(TextureStream, PiecesOfAnySizeGiveTheFilesPicture)
{
    TempDir dir;
    fixtures::TextureFile v1 = Scattered(9, 11);
    fixtures::TextureFile v0 = v1;
    v0.version = 0;
    v0.extraFlag = 1;
    for (const auto& [name, file] : {std::pair{"v1", v1}, std::pair{"v0 extra", v0}}) {
        const std::string bytes = file.Bytes();
        tqx::TextureReader reader(dir.write("t.tqx", bytes));
        for (tqx::PictureSize size : {tqx::PictureSize{9, 11}, tqx::PictureSize{4, 3}}) {
            std::vector<std::uint8_t> expected(4 * std::size_t(size.Width) * std::size_t(size.Height));
            tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Rgba, expected.data(), 4 * size.Width);
            for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{37}, bytes.size()}) {
                SCOPED_TRACE(std::string(name) + ", " + std::to_string(size.Width) + " x " +
                             std::to_string(size.Height) + ", pieces of " + std::to_string(piece));
                Recorder picture(size);
                tqx::TextureStream stream(picture);
                Push(stream, bytes, piece);
                EXPECT_NO_THROW(stream.Finish());
                EXPECT_TRUE(stream.Whole());
                EXPECT_EQ(stream.Missing(), 0u);
                EXPECT_EQ(picture.pixels, expected);
                EXPECT_EQ(picture.events.substr(0, 2), "PU");
                EXPECT_EQ(picture.events.find('P', 1), std::string::npos);
                EXPECT_EQ(BandsInOrder(picture.bands), size.Height);
                EXPECT_EQ(stream.RowsDone(), size.Height);
            }
        }
    }
}

// All alpha bits 0: the picture comes out opaque, and the band of the last rows is told as the whole
// picture. A picture without an alpha byte needs no such update.
TEST(TextureStream, AllClearAlphaEndsWithTheWholePicture)
{
    const std::string bytes = Scattered(6, 5, 0x0FFF).Bytes();
    for (tqx::ByteOrder order : {tqx::ByteOrder::Rgba, tqx::ByteOrder::Rgb}) {
        Recorder picture({-1, -1}, order);
        tqx::TextureStream stream(picture);
        Push(stream, bytes, 24);
        stream.Finish();
        ASSERT_FALSE(picture.bands.empty());
        if (order == tqx::ByteOrder::Rgba) {
            EXPECT_EQ(picture.bands.back().Top, 0);
            EXPECT_EQ(picture.bands.back().Count, 5);
            for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
                ASSERT_EQ(picture.pixels[i], 255) << "byte " << i;
            picture.bands.pop_back();
            EXPECT_LT(BandsInOrder(picture.bands), 5);
        } else {
            EXPECT_EQ(BandsInOrder(picture.bands), 5);
        }
    }
}

// The size asked for: larger or negative gives the texture's own, a side of 0 no picture at all (the
// bytes are still checked to the end).
TEST(TextureStream, WantedSizeIsSettledBeforeTheMemoryIsAsked)
{
    const std::string bytes = Scattered(9, 11).Bytes();
    const struct {
        tqx::PictureSize wanted, made;
        int allocations;
    } cases[] = {{{20, 5}, {9, 11}, 1}, {{-1, 3}, {9, 11}, 1}, {{9, 1}, {9, 1}, 1}, {{0, 0}, {0, 0}, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.wanted.Width) + " x " + std::to_string(c.wanted.Height));
        Recorder picture(c.wanted);
        tqx::TextureStream stream(picture);
        Push(stream, bytes, 7);
        EXPECT_NO_THROW(stream.Finish());
        EXPECT_EQ(picture.allocations, c.allocations);
        EXPECT_EQ(picture.Size().Width, c.made.Width);
        EXPECT_EQ(picture.Size().Height, c.made.Height);
        EXPECT_EQ(stream.HasPicture(), c.allocations > 0);
    }
    Recorder none({0, 0});
    tqx::TextureStream cut(none);
    Push(cut, bytes.substr(0, bytes.size() - 1), 7);
    EXPECT_THROW(cut.Finish(), tqx::FileError);
}

// A caller that takes exactly Missing() bytes at a time reads the texture to its last byte and not
// one further, however much the stream holds after it.
TEST(TextureStream, MissingNeverReachesPastTheTexture)
{
    fixtures::TextureFile file = Scattered(9, 11);
    file.version = 0;
    const std::string texture = file.Bytes();
    const std::string stream = texture + std::string(5000, '\x5A');
    Recorder picture;
    tqx::TextureStream pushed(picture);
    std::size_t at = 0;
    while (pushed.Missing() > 0) {
        const std::size_t n = std::min<std::size_t>(50, std::size_t(pushed.Missing()));
        pushed.Append(reinterpret_cast<const std::uint8_t*>(stream.data()) + at, n);
        at += n;
    }
    EXPECT_EQ(at, texture.size());
    EXPECT_NO_THROW(pushed.Finish());
    EXPECT_EQ(pushed.RowsDone(), 11);
}

// Each fault with its code and text, pushed in pieces of 7 bytes; the memory is asked for only when
// every check before it has passed, and the first error is the one every later call throws.
TEST(TextureStream, EachFaultHasItsErrorBeforeAnyMemory)
{
    auto head = [](std::uint32_t version, std::int32_t w, std::int32_t h) {
        return Bytes().header(version, w, h).channels(5, 6, 5, 0).str();
    };
    const std::string good = Scattered(4, 4).Bytes();
    const struct {
        const char* name;
        std::string bytes;
        std::optional<std::uint64_t> knownSize;
        bool refuseMemory;
        tqx::ErrorCode code;
        std::string message;
        int allocations;
    } cases[] = {
        {"version 2", head(2, 4, 4), {}, false, tqx::ErrorCode::UnsupportedVersion, "Unsuported format or version!", 0},
        {"too wide", head(1, 70000, 4), {}, false, tqx::ErrorCode::PictureSize,
         "Picture size 70000 x 4 is not supported", 0},
        {"no pixels", head(1, 0, 5), {}, false, tqx::ErrorCode::PictureSize, "Picture size 0 x 5 has no pixels", 0},
        {"too large held whole", head(1, 65535, 65535), {}, false, tqx::ErrorCode::PictureSize,
         "Picture size 65535 x 65535 is too large for a picture held whole", 0},
        {"longer than the file", good, good.size() - 1, false, tqx::ErrorCode::StreamRead, "Stream read error", 0},
        {"no memory", good, {}, true, tqx::ErrorCode::NotEnoughMemory,
         "Not enough memory for a picture of 4 x 4 pixels", 1},
        {"truncated", good.substr(0, good.size() - 1), {}, false, tqx::ErrorCode::StreamRead, "Stream read error", 1},
        {"shorter than a head", good.substr(0, 5), {}, false, tqx::ErrorCode::StreamRead, "Stream read error", 0},
        {"version 2, shorter than a head", head(2, 4, 4).substr(0, 13), {}, false,
         tqx::ErrorCode::UnsupportedVersion, "Unsuported format or version!", 0},
        {"then more than any file has", good + std::string(tqx::kTrailingBytes + 1, '\0'), {}, false,
         tqx::ErrorCode::StreamRead, "More data follows the texture than any file has after it", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Recorder picture;
        picture.refuseMemory = c.refuseMemory;
        tqx::TextureStream stream(picture);
        if (c.knownSize)
            stream.SetKnownSize(*c.knownSize);
        std::optional<tqx::FileError> first;
        try {
            Push(stream, c.bytes, 7);
            stream.Finish();
        } catch (const tqx::FileError& e) {
            first = e;
        }
        ASSERT_TRUE(first.has_value());
        EXPECT_EQ(first->Code(), c.code);
        EXPECT_EQ(first->what(), c.message);
        EXPECT_EQ(picture.allocations, c.allocations);
        const std::uint8_t more = 0;
        for (const auto& again : {std::function<void()>([&] { stream.Append(&more, 1); }),
                                  std::function<void()>([&] { stream.Finish(); })}) {
            try {
                again();
                ADD_FAILURE() << "no error after the first";
            } catch (const tqx::FileError& e) {
                EXPECT_EQ(e.what(), c.message);
            }
        }
    }
    // More than any file has is refused only once the picture is complete.
    Recorder picture;
    tqx::TextureStream stream(picture);
    EXPECT_THROW(Push(stream, good + std::string(tqx::kTrailingBytes + 1, '\0'), 1 << 16), tqx::FileError);
    EXPECT_EQ(stream.RowsDone(), 4);
}
