#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "ByteSink.h"

#include "EncodeKernels.h"
#include "PixelConvert.h"
#include "FileError.h"
#include "TextureFixtures.h"
#include "TextureReader.h"
#include "TextureWriter.h"

using tqx::TChannelBits;

TEST(ParseLayout, AcceptsLayoutsThatDecodeExactly)
{
    const std::pair<const char*, TChannelBits> good[] = {
        {"5-6-5-0", {5, 6, 5, 0}}, {"5-5-5-1", {5, 5, 5, 1}}, {"4-4-4-4", {4, 4, 4, 4}},
        {"8-8-0-0", {8, 8, 0, 0}}, {"0-8-8-0", {0, 8, 8, 0}}, {"4-4-8-0", {4, 4, 8, 0}}};
    for (const auto& [text, bits] : good) {
        const TChannelBits parsed = tqx::ParseLayout(text);
        EXPECT_EQ(tqx::DescribeChannels(parsed), tqx::DescribeChannels(bits)) << text;
    }
    for (const char* bad : {"5-6-5", "5-6-5-1", "5-6-5-0-0", "9-7-0-0", "-1-9-8-0", "5-6-5-0x", "", "8-0-0-8",
                            "a-b-c-d", "5--6-5-0", "5-6-5-0 ", "3-3-2-8"}) {
        try {
            tqx::ParseLayout(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(std::string(e.what()), "Unsupported layout '" + std::string(bad) +
                                                 "': give R-G-B-A counts of 0 to 8 bits adding up to 16, such as 5-6-5-0");
        }
    }
}

// Decoding a word and encoding the result (with its alpha bits put back at the top of a byte)
// gives the word again, for every word of every layout in use.
TEST(PixelEncoder, InvertsTheDecoderOnAllWords)
{
    for (TChannelBits bits : {TChannelBits{5, 6, 5, 0}, TChannelBits{5, 5, 5, 1}, TChannelBits{4, 4, 4, 4}}) {
        const tqx::PixelConverter decode(bits);
        const tqx::PixelEncoder encode(bits);
        const int colour = bits.RedBits + bits.GreenBits + bits.BlueBits;
        for (std::uint32_t w = 0; w < 65536; ++w) {
            std::uint8_t bgr[3];
            decode.ConvertPixel(static_cast<std::uint16_t>(w), bgr);
            const auto alpha = static_cast<std::uint8_t>(bits.AlphaBits ? (w >> colour) << (8 - bits.AlphaBits) : 0);
            ASSERT_EQ(encode.Encode(bgr[2], bgr[1], bgr[0], alpha), w) << tqx::DescribeChannels(bits) << " " << w;
        }
    }
}

// A photo-like picture loses exactly the low bits of each channel, and alpha fills the top bits.
TEST(PixelEncoder, TruncatesEachChannelToItsTopBits)
{
    TempDir dir;
    const int w = 37, h = 23;
    std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            std::uint8_t* p = &bgra[(std::size_t(y) * w + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 7 + y * 3);
            p[1] = static_cast<std::uint8_t>(128 + 100 * ((x * y) % 5) / 4 - y);
            p[2] = static_cast<std::uint8_t>(255 - x * 6);
            p[3] = static_cast<std::uint8_t>(y * 11);
        }
    for (const char* layout : {"5-6-5-0", "5-5-5-1", "4-4-4-4"}) {
        const TChannelBits bits = tqx::ParseLayout(layout);
        const tqx::PixelEncoder encoder(bits);
        std::vector<std::uint16_t> words(std::size_t(w) * h);
        encoder.EncodeRow(bgra.data(), words.size(), 4, words.data());
        const auto path = dir.path() / "photo.tqx";
        tqx::TextureWriter writer(path, w, h, bits);
        writer.WriteWords(words.data(), h);
        writer.Commit();

        tqx::TextureReader reader(path);
        std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
        reader.ReadRows(0, h, bgr.data(), w * 3);
        for (std::size_t i = 0; i < words.size(); ++i) {
            ASSERT_EQ(bgr[i * 3 + 0], bgra[i * 4 + 0] & tqx::TopMask(bits.BlueBits)) << layout << " " << i;
            ASSERT_EQ(bgr[i * 3 + 1], bgra[i * 4 + 1] & tqx::TopMask(bits.GreenBits)) << layout << " " << i;
            ASSERT_EQ(bgr[i * 3 + 2], bgra[i * 4 + 2] & tqx::TopMask(bits.RedBits)) << layout << " " << i;
            const unsigned alpha = bits.AlphaBits ? words[i] >> (16 - bits.AlphaBits) : 0;
            ASSERT_EQ(alpha, bits.AlphaBits ? unsigned(bgra[i * 4 + 3]) >> (8 - bits.AlphaBits) : 0u);
        }
    }
}

// Every loop this processor runs packs opaque 3-byte pixels as Encode does pixel by pixel, for
// layouts that put the fields everywhere in the word, and for every count around the vector loops'
// steps (a loop that read or wrote past its pixels shows under the address sanitizer).
TEST(PixelEncoder, EveryBgrLoopEncodesAsThePixelRule)
{
    std::vector<std::uint8_t> pixels(3 * 100);
    std::uint32_t seed = 12345;
    for (std::uint8_t& b : pixels) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 23);
    }
    for (const char* layout : {"5-6-5-0", "5-5-5-1", "4-4-4-4", "8-8-0-0", "0-8-8-0", "4-4-8-0", "1-7-8-0", "8-0-8-0"}) {
        const TChannelBits bits = tqx::ParseLayout(layout);
        const tqx::PixelEncoder encoder(bits);
        const tqx::detail::EncodeFields fields = tqx::detail::EncodeFieldsOf(bits);
        for (const tqx::detail::EncodeKernel& kernel : tqx::detail::AvailableEncodeKernels()) {
            for (std::size_t count = 0; count <= 70; ++count) {
                // Exactly `count` pixels in their own buffer, and a guard word after the output.
                const std::vector<std::uint8_t> src(pixels.begin(), pixels.begin() + std::ptrdiff_t(3 * count));
                std::vector<std::uint16_t> got(count + 1, 0xABCD);
                kernel.run(fields, src.data(), count, got.data());
                for (std::size_t i = 0; i < count; ++i)
                    ASSERT_EQ(got[i], encoder.Encode(src[3 * i + 2], src[3 * i + 1], src[3 * i], 0xFF))
                        << layout << " " << kernel.name << " count " << count << " pixel " << i;
                ASSERT_EQ(got[count], 0xABCD) << layout << " " << kernel.name << " wrote past its pixels";
            }
        }
    }
}

TEST(TextureWriter, WritesVersionOneAndVersionZeroLayouts)
{
    TempDir dir;
    const std::vector<std::uint16_t> words = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410};
    for (std::uint32_t version : {1u, 0u}) {
        const auto path = dir.path() / ("v" + std::to_string(version) + ".tqx");
        tqx::TextureWriter writer(path, 3, 2, {5, 6, 5, 0}, version);
        writer.WriteWords(words.data(), 2);
        writer.Commit();
        tqx::TextureReader reader(path);
        EXPECT_EQ(reader.Header().Version, version);
        EXPECT_EQ(reader.HasExtraBlock(), 0u);
        EXPECT_EQ(reader.PixelOffset(), version == 1 ? 28u : 32u);
        EXPECT_EQ(std::filesystem::file_size(path), reader.PixelOffset() + 12);
        std::vector<std::uint16_t> back(6);
        reader.ReadWords(0, 2, back.data());
        EXPECT_EQ(back, words);
    }
    // Rows missing at Commit(): nothing is written.
    const auto partial = dir.path() / "partial.tqx";
    {
        tqx::TextureWriter writer(partial, 3, 2, {5, 6, 5, 0});
        writer.WriteWords(words.data(), 1);
        EXPECT_THROW(writer.Commit(), tqx::FileError);
    }
    EXPECT_FALSE(std::filesystem::exists(partial));
}

namespace {

// The bytes a writer gives, held in memory, and how often they were committed.
struct MemorySink final : tqx::ByteSink {
    void Write(const void* data, std::size_t size) override
    {
        bytes.append(static_cast<const char*>(data), size);
    }
    void Commit() override { ++commits; }
    [[noreturn]] void Fail() override { throw tqx::FileError(tqx::ErrorCode::CannotWrite, "failed"); }
    std::string bytes;
    int commits = 0;
};

std::string FileText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

} // namespace

// A sink of the caller's gets the bytes the file gets, committed once; rows missing at Commit()
// commit nothing.
TEST(TextureWriter, WritesToAnySinkTheBytesOfTheFile)
{
    TempDir dir;
    const std::vector<std::uint8_t> bgra = {0, 0, 255, 255, 0, 255, 0, 128, 255, 0, 0, 0,
                                            9, 99, 199, 255, 1, 2, 3, 4, 200, 100, 50, 255};
    for (std::uint32_t version : {1u, 0u}) {
        SCOPED_TRACE(version);
        const auto path = dir.path() / "file.tqx";
        tqx::TextureWriter toFile(path, 3, 2, {5, 5, 5, 1}, version, true);
        toFile.WriteRows(bgra.data(), 2, 12);
        toFile.Commit();
        MemorySink sink;
        tqx::TextureWriter toSink(sink, 3, 2, {5, 5, 5, 1}, version, true);
        toSink.WriteRows(bgra.data(), 1, 12);
        toSink.WriteRows(bgra.data() + 12, 1, 12);
        EXPECT_EQ(sink.commits, 0);
        toSink.Commit();
        EXPECT_EQ(sink.commits, 1);
        EXPECT_EQ(sink.bytes, FileText(path));
    }
    MemorySink partial;
    tqx::TextureWriter writer(partial, 3, 2, {5, 6, 5, 0});
    writer.WriteRows(bgra.data(), 1, 12);
    EXPECT_THROW(writer.Commit(), tqx::FileError);
    EXPECT_THROW(writer.WriteRows(bgra.data(), 2, 12), tqx::FileError); // past the last row
    EXPECT_EQ(partial.commits, 0);
}

// A size or a version no texture can have is refused as such before a file is made or a byte is
// written, to a path or to a sink.
TEST(TextureWriter, RefusesSizesAndVersionsBeforeWriting)
{
    TempDir dir;
    struct Case {
        std::int32_t width, height;
        std::uint32_t version;
        tqx::ErrorCode code;
        std::string message;
    };
    const Case cases[] = {
        {70000, 1, 1, tqx::ErrorCode::PictureSize, "Picture size 70000 x 1 is not supported"},
        {1, 65536, 0, tqx::ErrorCode::PictureSize, "Picture size 1 x 65536 is not supported"},
        {-1, 4, 1, tqx::ErrorCode::PictureSize, "Picture size -1 x 4 is not supported"},
        {4, 4, 2, tqx::ErrorCode::UnsupportedVersion, tqx::kUnsupportedVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        const auto path = dir.path() / "refused.tqx";
        try {
            tqx::TextureWriter writer(path, c.width, c.height, {5, 6, 5, 0}, c.version);
            ADD_FAILURE() << "written";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), c.code);
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
        MemorySink sink;
        try {
            tqx::TextureWriter writer(sink, c.width, c.height, {5, 6, 5, 0}, c.version);
            ADD_FAILURE() << "written to the sink";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), c.code);
        }
        EXPECT_EQ(sink.bytes, "");
    }
}
