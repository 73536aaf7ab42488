// The verdicts of the BMP and PNG readers, through OpenPicture as the programs open pictures: each
// damaged file gets its own error code and message, whether the fault is in the headers or found
// while the rows are read; the kind is told by the signature, then by the name; sound files read
// back their pixels; and every file of tests/known-bad/bmp and png is refused.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "DamagedPictures.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "FileError.h"
#include "TextureFixtures.h"

namespace {

// Opens the file and reads every row, top first, in one band.
std::vector<std::uint8_t> ReadPicture(const std::filesystem::path& path)
{
    const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(path);
    const std::size_t rowBytes = std::size_t(reader->Width()) * 4;
    std::vector<std::uint8_t> rows(rowBytes * std::size_t(reader->Height()));
    reader->ReadRows(0, reader->Height(), rows.data(), std::ptrdiff_t(rowBytes));
    return rows;
}

void ExpectVerdicts(const std::vector<damaged::Case>& cases)
{
    TempDir dir;
    for (const damaged::Case& c : cases) {
        const std::filesystem::path path = dir.write(c.name, c.bytes);
        try {
            ReadPicture(path);
            ADD_FAILURE() << c.name << ": read without a fault";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), c.code) << c.name << ": " << e.what();
            if (c.messagePrefix)
                EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
            else
                EXPECT_EQ(e.what(), c.message) << c.name;
        }
    }
}

TEST(PictureVerdicts, EachFaultOfABmpHasItsCodeAndMessage)
{
    ExpectVerdicts(damaged::BmpCases());
}

TEST(PictureVerdicts, EachFaultOfAPngHasItsCodeAndMessage)
{
    ExpectVerdicts(damaged::PngCases());
}

TEST(PictureVerdicts, AMissingFileCannotBeOpenedWhateverItsName)
{
    TempDir dir;
    for (const char* name : {"missing.bmp", "missing.png", "missing"}) {
        const std::filesystem::path path = dir.path() / name;
        try {
            tqx::OpenPicture(path);
            ADD_FAILURE() << name << " was opened";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), tqx::ErrorCode::CannotOpen);
            EXPECT_EQ(e.what(), "Cannot open file " + tqx::PathText(path) + ": No such file or directory");
        }
    }
    try {
        tqx::OpenPicture(dir.path());
        ADD_FAILURE() << "a folder was opened";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::CannotOpen);
    }
}

// The fixtures the damaged files are made from are sound: what fails, fails for its one fault.
TEST(PictureVerdicts, TheSoundFilesTheFaultsAreMadeFromReadTheirPixels)
{
    TempDir dir;
    // 24-bit BMP, bottom row first; its last row may lack its padding.
    const std::string bmp = damaged::Bmp(3, 2);
    for (const std::string& bytes : {bmp, bmp.substr(0, bmp.size() - 3)}) {
        const std::vector<std::uint8_t> rows = ReadPicture(dir.write("good.bmp", bytes));
        ASSERT_EQ(rows.size(), 2u * 3 * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x)
                for (int c = 0; c < 3; ++c) {
                    const std::size_t at = 54 + std::size_t(1 - y) * 12 + std::size_t(x) * 3 + std::size_t(c);
                    EXPECT_EQ(rows[std::size_t(y * 12 + x * 4 + c)], std::uint8_t(at * 7)) << y << "," << x << "," << c;
                }
    }
    // RGB PNG, read as blue-green-red-alpha, opaque; also under a name that is not .png.
    for (const char* name : {"good.png", "good.bmp"}) {
        const std::vector<std::uint8_t> rows = ReadPicture(dir.write(name, damaged::GoodPng()));
        ASSERT_EQ(rows.size(), 2u * 3 * 4);
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) {
                const std::uint8_t* px = rows.data() + y * 12 + x * 4;
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(px[2 - c], std::uint8_t(y * 50 + (3 * x + c) * 9)) << name << " " << y << "," << x;
                EXPECT_EQ(px[3], 0xFF);
            }
    }
    // An interlaced PNG goes to libpng's reader (ours refuses it): a 1 x 1 picture has only the
    // first pass, its one row as a non-interlaced file would hold it.
    const std::string interlaced = damaged::Png(damaged::Ihdr(1, 1, 8, 2, 1), "",
                                                damaged::Chunk("IDAT", damaged::Zlib(std::string("\0\x10\x20\x30", 4))));
    EXPECT_EQ(ReadPicture(dir.write("interlaced.png", interlaced)), (std::vector<std::uint8_t>{0x30, 0x20, 0x10, 0xFF}));
}

TEST(PictureVerdicts, EveryKnownBadPictureIsRefused)
{
    std::size_t files = 0;
    for (const char* kind : {"bmp", "png"}) {
        for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(TQX_KNOWN_BAD_DIR) / kind)) {
            ++files;
            try {
                ReadPicture(entry.path());
                ADD_FAILURE() << entry.path() << " was read";
            } catch (const tqx::FileError&) {
            }
        }
    }
    EXPECT_GT(files, 0u) << "no files in " << TQX_KNOWN_BAD_DIR;
}

} // namespace
