#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

#include "FileError.h"
#include "TextureFixtures.h"
#include "TextureReader.h"

using tqx::FileError;
using tqx::TextureReader;

namespace {

// The message of the reader's error for `path`, and its code in `code` when one is asked for.
std::string ErrorOf(const std::filesystem::path& path, tqx::ErrorCode* code = nullptr)
{
    try {
        TextureReader reader(path);
        return "(no error)";
    } catch (const FileError& e) {
        if (code)
            *code = e.Code();
        return e.what();
    }
}

std::vector<std::uint8_t> Decode(const std::filesystem::path& path, std::int32_t* w = nullptr,
                                 std::int32_t* h = nullptr)
{
    TextureReader reader(path);
    std::vector<std::uint8_t> out(std::size_t(reader.Width()) * reader.Height() * 3);
    reader.ReadRows(0, reader.Height(), out.data(), reader.Width() * 3);
    if (w)
        *w = reader.Width();
    if (h)
        *h = reader.Height();
    return out;
}

// Eight distinct 5-6-5 words for a 4 x 2 picture, one colour each.
const std::vector<std::uint16_t> kWords = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x0000, 0x8410, 0x1234, 0xABCD};

std::vector<std::uint8_t> Expected565(const std::vector<std::uint16_t>& words)
{
    std::vector<std::uint8_t> out;
    for (auto p : words) {
        out.push_back(static_cast<std::uint8_t>(p << 3));        // blue
        out.push_back(static_cast<std::uint8_t>(p >> 3) & 0xFC); // green
        out.push_back(static_cast<std::uint8_t>(p >> 8) & 0xF8); // red
    }
    return out;
}

} // namespace

struct LayoutCase {
    const char* name;
    std::string bytes;
    std::uint64_t pixelOffset;
};

class TextureLayout : public ::testing::TestWithParam<LayoutCase> {};

// The worked offsets: a 4 x 2 picture as version 1, as version 0 without and with the extra block.
TEST_P(TextureLayout, FindsDescriptorAndPixelsAtTheirOffsets)
{
    TempDir dir;
    const auto& c = GetParam();
    const auto path = dir.write("t.tqx", c.bytes);
    TextureReader reader(path);
    EXPECT_EQ(reader.PixelOffset(), c.pixelOffset);
    EXPECT_EQ(reader.Width(), 4);
    EXPECT_EQ(reader.Height(), 2);
    EXPECT_EQ(tqx::DescribeChannels(reader.Channels()), "16-bit (5-6-5-0)");
    EXPECT_EQ(Decode(path), Expected565(kWords));
}

INSTANTIATE_TEST_SUITE_P(
    WorkedOffsets, TextureLayout,
    ::testing::Values(
        LayoutCase{"version1", Bytes().header(1, 4, 2).channels(5, 6, 5, 0).words(kWords).str(), 28},
        LayoutCase{"version0_plain", Bytes().header(0, 4, 2).u32(0).channels(5, 6, 5, 0).words(kWords).str(), 32},
        LayoutCase{"version0_extra",
                   Bytes().header(0, 4, 2).u32(1).fill(8 + 1024, '\x5A').channels(5, 6, 5, 0).words(kWords).str(),
                   16 + 8 + 1024 + 16},
        LayoutCase{"trailing_bytes_ignored",
                   Bytes().header(1, 4, 2).channels(5, 6, 5, 0).words(kWords).fill(100, '\xFF').str(), 28}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureReader, EmptyPicturesLoad)
{
    TempDir dir;
    for (auto [w, h] : {std::pair{0, 0}, {0, 7}, {7, 0}}) {
        const auto path = dir.write("e.tqx", Bytes().header(1, w, h).channels(5, 6, 5, 0).str());
        TextureReader reader(path);
        EXPECT_EQ(reader.Width(), w);
        EXPECT_EQ(reader.Height(), h);
        EXPECT_EQ(tqx::DescribeChannels(reader.Channels()), "16-bit (5-6-5-0)");
        std::uint8_t untouched = 0x77;
        reader.ReadRows(0, h, &untouched, 0);
        EXPECT_EQ(untouched, 0x77);
    }
}

struct ErrorCase {
    const char* name;
    std::string bytes;
    std::string message;
    tqx::ErrorCode code;
};

class TextureErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(TextureErrors, FailWithTheirMessage)
{
    TempDir dir;
    const auto path = dir.write("bad.tqx", GetParam().bytes);
    tqx::ErrorCode code{};
    EXPECT_EQ(ErrorOf(path, &code), GetParam().message);
    EXPECT_EQ(code, GetParam().code);
}

const std::string kRead = "Stream read error";
const std::string kVersion = "Unsuported format or version!";

INSTANTIATE_TEST_SUITE_P(
    BadFiles, TextureErrors,
    ::testing::Values(
        ErrorCase{"empty", "", kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"eleven_bytes", Bytes().header(1, 1, 1).truncate(11).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"version2", Bytes().header(2, 1, 1).channels(5, 6, 5, 0).u16(0).str(), kVersion, tqx::ErrorCode::UnsupportedVersion},
        ErrorCase{"version_all_bits", Bytes().header(0xFFFFFFFF, 1, 1).channels(5, 6, 5, 0).u16(0).str(), kVersion, tqx::ErrorCode::UnsupportedVersion},
        // The version is checked before anything else that follows the header.
        ErrorCase{"version_before_size", Bytes().header(7, -1, -1).str(), kVersion, tqx::ErrorCode::UnsupportedVersion},
        ErrorCase{"negative_width", Bytes().header(1, -4, 2).channels(5, 6, 5, 0).str(),
                  "Picture size -4 x 2 is not supported", tqx::ErrorCode::PictureSize},
        ErrorCase{"negative_height", Bytes().header(1, 4, -1).str(), "Picture size 4 x -1 is not supported", tqx::ErrorCode::PictureSize},
        ErrorCase{"width_above_limit", Bytes().header(1, 65536, 1).channels(5, 6, 5, 0).str(),
                  "Picture size 65536 x 1 is not supported", tqx::ErrorCode::PictureSize},
        // A 28-byte file that claims a giant picture fails on its length, before any allocation.
        ErrorCase{"giant_claim", Bytes().header(1, 65535, 65535).channels(5, 6, 5, 0).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"int_max_claim", Bytes().header(1, 0x7FFFFFFF, 0x7FFFFFFF).channels(5, 6, 5, 0).str(),
                  "Picture size 2147483647 x 2147483647 is not supported", tqx::ErrorCode::PictureSize},
        ErrorCase{"v0_without_flag", Bytes().header(0, 1, 1).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"v0_short_flag", Bytes().header(0, 1, 1).u16(0).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"short_descriptor", Bytes().header(1, 1, 1).i32(5).i32(6).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"short_pixels", Bytes().header(1, 4, 2).channels(5, 6, 5, 0).words(kWords).truncate(43).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"extra_block_past_end", Bytes().header(0, 4, 2).u32(1).fill(500, 0).str(), kRead, tqx::ErrorCode::StreamRead},
        ErrorCase{"extra_block_of_giant_claim", Bytes().header(0, 65535, 65535).u32(1).str(), kRead, tqx::ErrorCode::StreamRead}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TextureReader, OpenErrorsNameTheFile)
{
    TempDir dir;
    const auto missing = dir.path() / "missing.tqx";
    tqx::ErrorCode code{};
    EXPECT_EQ(ErrorOf(missing, &code), "Cannot open file " + missing.string() + ": No such file or directory");
    EXPECT_EQ(code, tqx::ErrorCode::CannotOpen);
    // A folder is not a texture, whatever its name.
    std::filesystem::create_directory(dir.path() / "folder.tqx");
    EXPECT_EQ(ErrorOf(dir.path() / "folder.tqx"),
              "Cannot open file " + (dir.path() / "folder.tqx").string() + ": Is a directory");
    if (::geteuid() != 0) {
        const auto locked = dir.write("locked.tqx", Bytes().header(1, 0, 0).channels(5, 6, 5, 0).str());
        std::filesystem::permissions(locked, std::filesystem::perms::none);
        EXPECT_EQ(ErrorOf(locked), "Cannot open file " + locked.string() + ": Permission denied");
    }
}

TEST(TextureReader, FifoIsRejectedWithoutBlocking)
{
    TempDir dir;
    const auto fifo = dir.path() / "pipe.tqx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ErrorOf(fifo), "Cannot open file " + fifo.string() + ": Not a regular file");
}

TEST(TextureReader, RowsCanBeReadInAnyOrderAndBottomUp)
{
    TempDir dir;
    const auto path = dir.write("t.tqx", Bytes().header(1, 4, 2).channels(5, 6, 5, 0).words(kWords).str());
    const auto expected = Expected565(kWords);
    TextureReader reader(path);
    // Bottom-up destination: row 0 goes last in memory.
    std::vector<std::uint8_t> out(24);
    reader.ReadRows(0, 2, out.data() + 12, -12);
    EXPECT_TRUE(std::equal(out.begin(), out.begin() + 12, expected.begin() + 12));
    EXPECT_TRUE(std::equal(out.begin() + 12, out.end(), expected.begin()));
    std::vector<std::uint8_t> row(12);
    reader.ReadRows(1, 1, row.data(), 0);
    EXPECT_TRUE(std::equal(row.begin(), row.end(), expected.begin() + 12));
    EXPECT_THROW(reader.ReadRows(1, 2, out.data(), 12), FileError);
    EXPECT_THROW(reader.ReadRows(-1, 1, out.data(), 12), FileError);
}

// Wider than one conversion chunk, and odd, so a row is converted in several pieces.
TEST(TextureReader, WideRowsMatchThePlainRule)
{
    TempDir dir;
    const std::int32_t w = 40000, h = 2;
    std::vector<std::uint16_t> words(std::size_t(w) * h);
    for (std::size_t i = 0; i < words.size(); ++i)
        words[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
    const auto path = dir.write("wide.tqx", Bytes().header(1, w, h).channels(5, 6, 5, 0).words(words).str());
    EXPECT_EQ(Decode(path), Expected565(words));
}

TEST(TextureReader, FileThatShrinksAfterOpeningFailsCleanly)
{
    TempDir dir;
    const auto path = dir.write("t.tqx", Bytes().header(1, 4, 2).channels(5, 6, 5, 0).words(kWords).str());
    TextureReader reader(path);
    std::filesystem::resize_file(path, 30);
    std::vector<std::uint8_t> out(24);
    try {
        reader.ReadRows(0, 2, out.data(), 12);
        FAIL() << "expected a read error";
    } catch (const FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Stream read error");
    }
}
