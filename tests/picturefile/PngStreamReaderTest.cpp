// The inflater in every piece size, and our PNG row reader on files the PNG writer made (libpng's
// adaptive filters): rows in any order, a cut-off file, the checksum.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Inflater.h"
#include "PngFile.h"
#include "PngStreamReader.h"
#include "FileError.h"
#include "TextureFixtures.h"

namespace {

// Long runs, repeats at every distance and noise: stored, fixed and dynamic blocks.
std::vector<std::uint8_t> Mixed(std::size_t size)
{
    std::vector<std::uint8_t> data(size);
    std::uint32_t state = 99;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1664525u + 1013904223u;
        const std::size_t part = (i / 5000) % 3;
        data[i] = static_cast<std::uint8_t>(part == 0 ? i / 97 : part == 1 ? state >> 24 : data[i - 4000 + (i % 7)]);
    }
    return data;
}

std::vector<std::uint8_t> Compress(const std::vector<std::uint8_t>& data, int level)
{
    uLongf size = compressBound(uLong(data.size()));
    std::vector<std::uint8_t> out(size);
    EXPECT_EQ(compress2(out.data(), &size, data.data(), uLong(data.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// Feeds `stream` in pieces of `inPiece` bytes and takes output in pieces of `outPiece`; the
// inflated bytes, and the last status.
std::vector<std::uint8_t> InflateInPieces(const std::vector<std::uint8_t>& stream, std::size_t inPiece,
                                          std::size_t outPiece, tqx::Inflater::Status& last)
{
    tqx::Inflater inflater;
    std::vector<std::uint8_t> out, piece(outPiece);
    last = tqx::Inflater::Status::More;
    for (std::size_t at = 0; at < stream.size() && last == tqx::Inflater::Status::More; at += inPiece) {
        inflater.SetInput(stream.data() + at, std::min(inPiece, stream.size() - at));
        do {
            std::size_t got = 0;
            last = inflater.Inflate(piece.data(), piece.size(), got);
            out.insert(out.end(), piece.begin(), piece.begin() + std::ptrdiff_t(got));
        } while (last == tqx::Inflater::Status::More && !inflater.WantsInput());
    }
    return out;
}

TEST(Inflater, GivesTheSameBytesWhateverThePiecesOfInputAndOutput)
{
    const std::vector<std::uint8_t> data = Mixed(70000);
    for (const int level : {0, 1, 9}) {
        const std::vector<std::uint8_t> stream = Compress(data, level);
        for (const auto& [in, out] : {std::pair<std::size_t, std::size_t>{1, 1}, {3, 7}, {1000, 65536},
                                      {stream.size(), 5}, {stream.size(), 1 << 20}}) {
            tqx::Inflater::Status last{};
            const std::vector<std::uint8_t> got = InflateInPieces(stream, in, out, last);
            EXPECT_EQ(last, tqx::Inflater::Status::End) << "level " << level << ", pieces " << in << "/" << out;
            EXPECT_TRUE(got == data) << "level " << level << ", pieces " << in << "/" << out << ": "
                                     << got.size() << " bytes";
        }
    }
}

TEST(Inflater, FindsAWrongChecksumBrokenDataAndACutStream)
{
    const std::vector<std::uint8_t> data = Mixed(20000);
    std::vector<std::uint8_t> stream = Compress(data, 6);
    tqx::Inflater::Status last{};

    std::vector<std::uint8_t> wrongSum = stream;
    wrongSum.back() ^= 1;
    std::vector<std::uint8_t> out = InflateInPieces(wrongSum, 100, 4096, last);
    EXPECT_EQ(last, tqx::Inflater::Status::Damaged);
    EXPECT_TRUE(out == data) << "every byte comes out before the checksum is found wrong";

    std::vector<std::uint8_t> badBlock = stream;
    badBlock[2] |= 0x06; // block type 3 does not exist
    InflateInPieces(badBlock, 100, 4096, last);
    EXPECT_EQ(last, tqx::Inflater::Status::Damaged);

    stream.resize(stream.size() / 2);
    out = InflateInPieces(stream, 100, 4096, last);
    EXPECT_EQ(last, tqx::Inflater::Status::More) << "a cut stream never ends";
    EXPECT_LT(out.size(), data.size());
}

TEST(Inflater, Crc32IsThePngChecksumInAnyPieces)
{
    const std::string text = "123456789";
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    EXPECT_EQ(tqx::Crc32(0, bytes, text.size()), 0xCBF43926u);
    EXPECT_EQ(tqx::Crc32(tqx::Crc32(0, bytes, 4), bytes + 4, 5), 0xCBF43926u);
}

// A PNG written by PngWriter, and the blue-green-red-alpha rows it must read back as.
struct PngFixture {
    std::filesystem::path path;
    std::vector<std::uint8_t> bgra;
};

PngFixture WritePng(const TempDir& dir, int w, int h)
{
    std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3), bgra(std::size_t(w) * h * 4);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
        state = state * 1103515245u + 12345u;
        for (std::size_t c = 0; c < 3; ++c) {
            const std::size_t y = i / std::size_t(w);
            bgr[3 * i + c] = static_cast<std::uint8_t>(y % 4 == 0 ? state >> (8 + 8 * c) : i * (c + 1) / 3);
            bgra[4 * i + c] = bgr[3 * i + c];
        }
        bgra[4 * i + 3] = 0xFF;
    }
    const std::filesystem::path path = dir.path() / "picture.png";
    tqx::PngWriter writer(path, w, h);
    writer.WriteRows(bgr.data(), h, std::ptrdiff_t(w) * 3);
    writer.Commit();
    return {path, bgra};
}

TEST(PngStreamReader, ReadsRowsInAnyOrderAndEitherDirection)
{
    TempDir dir;
    const int w = 301, h = 64;
    const PngFixture png = WritePng(dir, w, h);
    const std::size_t rowBytes = std::size_t(w) * 4;
    tqx::PngStreamReader reader(png.path);
    ASSERT_EQ(reader.Width(), w);
    ASSERT_EQ(reader.Height(), h);
    EXPECT_FALSE(reader.HasAlpha());

    struct Read {
        int first, count;
        bool upward; // the band stored last row first, at a negative stride
    };
    // Forward with a gap, then back to earlier rows (the file starts over), then the rest.
    for (const Read& r : {Read{0, 5, false}, Read{20, 7, true}, Read{3, 2, false}, Read{10, 54, true}}) {
        std::vector<std::uint8_t> band(rowBytes * std::size_t(r.count));
        if (r.upward)
            reader.ReadRows(r.first, r.count, band.data() + rowBytes * std::size_t(r.count - 1), -std::ptrdiff_t(rowBytes));
        for (int i = 0; i < r.count && !r.upward; ++i)
            reader.ReadRows(r.first + i, 1, band.data() + rowBytes * std::size_t(i), std::ptrdiff_t(rowBytes));
        for (int i = 0; i < r.count; ++i) {
            const int row = r.first + i;
            const std::uint8_t* got = band.data() + rowBytes * std::size_t(r.upward ? r.count - 1 - i : i);
            EXPECT_EQ(std::memcmp(got, png.bgra.data() + rowBytes * std::size_t(row), rowBytes), 0) << "row " << row;
        }
    }
    std::vector<std::uint8_t> row(rowBytes);
    for (const auto& [first, count] : {std::pair{h, 1}, {-1, 1}, {h - 1, 2}}) {
        try {
            reader.ReadRows(first, count, row.data(), std::ptrdiff_t(rowBytes));
            ADD_FAILURE() << "rows " << first << " + " << count << " were read";
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), tqx::ErrorCode::StreamRead);
        }
    }
}

TEST(PngStreamReader, ACutFileGivesItsFirstRowsThenFailsAndCanBeReadAgain)
{
    TempDir dir;
    const int w = 200, h = 300;
    const PngFixture png = WritePng(dir, w, h);
    std::string bytes;
    {
        std::ifstream in(png.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::filesystem::path cut = dir.write("cut.png", bytes.substr(0, bytes.size() / 2));
    const std::size_t rowBytes = std::size_t(w) * 4;
    tqx::PngStreamReader reader(cut);
    std::vector<std::uint8_t> row(rowBytes);
    reader.ReadRows(0, 1, row.data(), std::ptrdiff_t(rowBytes));
    EXPECT_EQ(std::memcmp(row.data(), png.bgra.data(), rowBytes), 0);
    int failedAt = -1;
    for (int y = 1; y < h && failedAt < 0; ++y) {
        try {
            reader.ReadRows(y, 1, row.data(), std::ptrdiff_t(rowBytes));
            EXPECT_EQ(std::memcmp(row.data(), png.bgra.data() + rowBytes * std::size_t(y), rowBytes), 0) << "row " << y;
        } catch (const tqx::FileError& e) {
            EXPECT_EQ(e.Code(), tqx::ErrorCode::InvalidPicture);
            EXPECT_STREQ(e.what(), "PNG image is not valid: the file ends too early");
            failedAt = y;
        }
    }
    EXPECT_GT(failedAt, h / 4) << "the rows before the cut are read";
    EXPECT_LT(failedAt, h) << "the cut is found";
    reader.ReadRows(0, 1, row.data(), std::ptrdiff_t(rowBytes));
    EXPECT_EQ(std::memcmp(row.data(), png.bgra.data(), rowBytes), 0) << "after a failure the file starts over";
}

// (OpenPicture gives them to libpng's reader: the interlaced fixtures of check_pictures.py show that.)
TEST(PngStreamReader, RefusesInterlacedFilesAsUnsupported)
{
    TempDir dir;
    const PngFixture png = WritePng(dir, 9, 9);
    std::string bytes;
    {
        std::ifstream in(png.path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // The interlace byte set, the IHDR CRC made right.
    bytes[28] = 1;
    const std::uint32_t crc = tqx::Crc32(0, reinterpret_cast<const std::uint8_t*>(bytes.data()) + 12, 17);
    for (int i = 0; i < 4; ++i)
        bytes[29 + std::size_t(i)] = static_cast<char>(crc >> (24 - 8 * i));
    const std::filesystem::path interlaced = dir.write("interlaced.png", bytes);
    try {
        tqx::PngStreamReader ours(interlaced);
        ADD_FAILURE() << "our reader took an interlaced file";
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(e.Code(), tqx::ErrorCode::UnsupportedPicture);
    }
}

} // namespace
