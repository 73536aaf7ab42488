#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BufferedSource.h"
#include "PixelConvert.h"
#include "FileError.h"
#include "TextureFixtures.h"
#include "TextureFormat.h"
#include "TextureLayout.h"
#include "TextureReader.h"

namespace {

const std::vector<std::uint16_t> kWords = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};

const std::uint8_t* Data(const std::string& s) { return reinterpret_cast<const std::uint8_t*>(s.data()); }

std::vector<std::uint8_t> DecodeAll(tqx::TextureReader& reader)
{
    std::vector<std::uint8_t> out(std::size_t(reader.Width()) * std::size_t(reader.Height()) * 3);
    reader.ReadRows(0, reader.Height(), out.data(), reader.Width() * 3);
    return out;
}

} // namespace

// The head parse gives each fault its own verdict, in the reader's order, and the offsets of a
// good head; every program that looks at a texture's first bytes goes through it.
TEST(TextureHead, VerdictsAndOffsets)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::optional<tqx::ErrorCode> error;
        std::uint64_t descriptor = 0, pixels = 0, length = 0;
    };
    const Case cases[] = {
        {"empty", "", tqx::ErrorCode::StreamRead},
        {"eleven bytes", Bytes().header(1, 3, 2).truncate(11).str(), tqx::ErrorCode::StreamRead},
        {"version 2", Bytes().header(2, 3, 2).str(), tqx::ErrorCode::UnsupportedVersion},
        // The version is judged before the size, and the size before the missing flag.
        {"version 2, huge", Bytes().header(2, 70000, 2).str(), tqx::ErrorCode::UnsupportedVersion},
        {"negative width", Bytes().header(1, -1, 2).str(), tqx::ErrorCode::PictureSize},
        {"height above the limit", Bytes().header(0, 3, 65536).str(), tqx::ErrorCode::PictureSize},
        {"version 0 without its flag", Bytes().header(0, 3, 2).str(), tqx::ErrorCode::StreamRead},
        {"version 1", Bytes().header(1, 3, 2).str(), std::nullopt, 12, 28, 28 + 12},
        {"version 0", Bytes().header(0, 3, 2).u32(0).str(), std::nullopt, 16, 32, 32 + 12},
        {"version 0, extra block", Bytes().header(0, 3, 2).u32(7).str(), std::nullopt, 16 + 6 + 1024,
         16 + 6 + 1024 + 16, 16 + 6 + 1024 + 16 + 12},
        {"largest", Bytes().header(1, 65535, 65535).str(), std::nullopt, 12, 28,
         28 + std::uint64_t(65535) * 65535 * 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            const tqx::TTextureHead head = tqx::ParseTextureHead(Data(c.bytes), c.bytes.size());
            ASSERT_FALSE(c.error) << "no error";
            EXPECT_EQ(head.DescriptorOffset, c.descriptor);
            EXPECT_EQ(head.PixelOffset, c.pixels);
            EXPECT_EQ(head.Length, c.length);
        } catch (const tqx::FileError& e) {
            ASSERT_TRUE(c.error) << e.what();
            EXPECT_EQ(e.Code(), *c.error) << e.what();
        }
    }
}

// The head a writer puts down is the head the parse reads back.
TEST(TextureHead, WrittenHeadParsesBack)
{
    for (std::uint32_t version : {0u, 1u}) {
        const auto bytes = tqx::TextureHeadBytes(version, 640, 480, {4, 4, 4, 4});
        const auto head = tqx::ParseTextureHead(bytes.data(), bytes.size());
        EXPECT_EQ(head.Header.Width, 640);
        EXPECT_EQ(head.Header.Height, 480);
        EXPECT_EQ(head.HasExtraBlock, 0u);
        ASSERT_EQ(bytes.size(), head.PixelOffset);
        const tqx::TChannelBits bits = tqx::ParseChannelBits(bytes.data() + head.DescriptorOffset);
        EXPECT_EQ(tqx::LayoutText(bits), "4-4-4-4");
    }
}

TEST(TextureLayoutText, IsTheInverseOfTheParse)
{
    for (const char* text : {"5-6-5-0", "5-5-5-1", "4-4-4-4", "8-8-0-0", "0-8-8-0", "2-5-5-4"})
        EXPECT_EQ(tqx::LayoutText(tqx::ParseLayout(text)), text);
    // Any layout a file states has its text, even one no encoder takes.
    EXPECT_EQ(tqx::LayoutText({-1, 20, 0, 7}), "-1-20-0-7");
}

TEST(TextureWordFields, PlaceEachChannelOrNone)
{
    using tqx::TWordFields;
    const auto f565 = tqx::WordFields({5, 6, 5, 0});
    ASSERT_TRUE(f565);
    EXPECT_EQ(*f565, (TWordFields{{0, 5}, {5, 6}, {11, 5}, {16, 0}}));
    const auto f4444 = tqx::WordFields({4, 4, 4, 4});
    ASSERT_TRUE(f4444);
    EXPECT_EQ(f4444->Alpha, (tqx::TWordField{12, 4}));
    // Alpha is cut to what fits below bit 16.
    EXPECT_EQ(tqx::WordFields({5, 5, 5, 8})->Alpha, (tqx::TWordField{15, 1}));
    EXPECT_FALSE(tqx::WordFields({8, 8, 8, 0}));  // colour alone needs 24 bits
    EXPECT_FALSE(tqx::WordFields({5, 6, 5, 17})); // a count above 16
    EXPECT_FALSE(tqx::WordFields({-1, 6, 5, 0}));
    EXPECT_EQ(tqx::FieldValue(0xF81F, f565->Red), 31u);
    EXPECT_EQ(tqx::FieldValue(0xF81F, f565->Green), 0u);
    // Plausible for sniffing: some colour, all within one word.
    EXPECT_TRUE(tqx::PlausibleChannels({5, 6, 5, 0}));
    EXPECT_FALSE(tqx::PlausibleChannels({0, 0, 0, 0}));
    EXPECT_FALSE(tqx::PlausibleChannels({5, 5, 5, 8}));
    EXPECT_FALSE(tqx::PlausibleChannels({0x7FFFFFFF, 0x7FFFFFFF, 0x7FFFFFFF, 0})); // no sum overflows
}

// A texture that arrives in pieces of any size reads as the same picture as from its file.
TEST(TextureFromStream, PushedPiecesOfAnySizeGiveTheFilesPicture)
{
    TempDir dir;
    const std::string bytes = Bytes().header(0, 3, 2).u32(0).channels(5, 6, 5, 0).words(kWords).str();
    tqx::TextureReader fromFile(dir.write("t.tqx", bytes));
    const auto expected = DecodeAll(fromFile);
    for (std::size_t piece : {std::size_t{1}, std::size_t{5}, std::size_t{11}, bytes.size()}) {
        SCOPED_TRACE(piece);
        auto source = std::make_unique<tqx::BufferedSource>(1 << 20);
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            source->Append(bytes.data() + at, std::min(piece, bytes.size() - at));
        source->Finish();
        tqx::TextureReader reader(std::move(source));
        EXPECT_EQ(DecodeAll(reader), expected);
    }
}

// A stream is read up to the length its header implies, never further, however much it would give
// (an endless pipe): the reader lowers the source's limit to that length once it has the head, so
// no byte past it is kept or pulled afterwards. A short stream fails as a short file does.
TEST(TextureFromStream, PulledStreamIsReadToTheHeadersLengthOnly)
{
    const std::string bytes = Bytes().header(1, 3, 2).channels(4, 4, 4, 4).words(kWords).str();
    std::uint64_t pulled = 0;
    auto endless = [&](void* dst, std::size_t count) {
        auto* out = static_cast<char*>(dst);
        for (std::size_t i = 0; i < count; ++i, ++pulled)
            out[i] = pulled < bytes.size() ? bytes[pulled] : '\x5A';
        return count;
    };
    const std::uint64_t unbounded = ~std::uint64_t{0};
    auto source = std::make_unique<tqx::BufferedSource>(unbounded, endless);
    tqx::BufferedSource* held = source.get();
    tqx::TextureReader reader(std::move(source));
    EXPECT_EQ(reader.Width(), 3);
    EXPECT_EQ(pulled, bytes.size());
    EXPECT_EQ(held->Limit(), reader.Head().Length);
    EXPECT_EQ(held->Held(), held->Limit());
    EXPECT_EQ(held->KnownSize(), std::optional<std::uint64_t>(bytes.size()));
    char past = 0;
    EXPECT_THROW(held->ReadAt(bytes.size(), &past, 1), tqx::FileError);
    EXPECT_EQ(pulled, bytes.size());

    std::size_t left = bytes.size() - 1;
    std::size_t at = 0;
    auto shortStream = [&](void* dst, std::size_t count) {
        const std::size_t n = std::min({count, left, std::size_t{3}}); // small reads, as a pipe gives
        std::memcpy(dst, bytes.data() + at, n);
        at += n;
        left -= n;
        return n;
    };
    try {
        tqx::TextureReader cut(std::make_unique<tqx::BufferedSource>(unbounded, shortStream));
        ADD_FAILURE() << "a cut stream was read";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::StreamRead);
    }
}

TEST(BufferedSourceLimit, KeepsNoMoreThanTheLimit)
{
    tqx::BufferedSource source(10);
    EXPECT_EQ(source.Append("0123456", 7), 7u);
    EXPECT_FALSE(source.KnownSize());
    source.SetLimit(9);
    EXPECT_EQ(source.Append("789abc", 6), 2u);
    EXPECT_TRUE(source.Complete());
    EXPECT_EQ(source.KnownSize(), std::optional<std::uint64_t>(9));
    char out[2] = {};
    source.ReadAt(7, out, 2);
    EXPECT_EQ(std::string(out, 2), "78");
    EXPECT_THROW(source.ReadAt(8, out, 2), tqx::FileError);
    source.SetLimit(20); // never raised
    EXPECT_EQ(source.Limit(), 9u);
}
