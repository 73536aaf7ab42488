// The writers through their one shape: rows given in bands at any stride, the wrong number of rows,
// and the texture writer's round trip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "PictureWriter.h"
#include "PixelConvert.h"
#include "FileError.h"
#include "TextureFixtures.h"
#include "TextureReader.h"
#include "TextureWriter.h"

namespace fs = std::filesystem;

namespace {

std::string Slurp(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::size_t EntriesIn(const fs::path& dir)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), {}));
}

// Blue-green-red pixels, top row first, rows 3 * w bytes apart.
std::vector<std::uint8_t> Pattern(int w, int h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>(i * 37 + i / 3);
    return px;
}

struct WriterCase {
    const char* name;
    std::unique_ptr<tqx::PictureWriter> (*make)(const fs::path& target, int w, int h);
};

const WriterCase kWriters[] = {
    {"bmp", [](const fs::path& t, int w, int h) { return tqx::CreatePictureWriter(tqx::PictureFormat::Bmp, t, w, h); }},
    {"png", [](const fs::path& t, int w, int h) { return tqx::CreatePictureWriter(tqx::PictureFormat::Png, t, w, h); }},
    {"tqx", [](const fs::path& t, int w, int h) -> std::unique_ptr<tqx::PictureWriter> {
         return std::make_unique<tqx::TextureWriter>(t, w, h, tqx::TChannelBits{4, 4, 4, 4});
     }},
};

} // namespace

// Rows handed over a few at a time, at a stride wider than a row, with the gap between rows full
// of noise, make exactly the file of WritePicture's whole picture: the noise never reaches the file
// (a BMP row's padding is written as zeros), and neither format cares how the rows were banded.
TEST(PictureWriter, BandsAtAnyStrideMakeTheFileOfTheWholePicture)
{
    TempDir dir;
    for (const auto format : {tqx::PictureFormat::Bmp, tqx::PictureFormat::Png}) {
        for (int w : {1, 2, 3, 5, 33, 300}) {
            const int h = 37;
            const auto px = Pattern(w, h);
            const std::string tag = std::string(tqx::ExtensionOf(format)) + " width " + std::to_string(w);
            const fs::path whole = dir.path() / (std::string("whole") + tqx::ExtensionOf(format));
            tqx::WritePicture(format, whole, w, h, px.data(), w * 3);

            const auto writer = tqx::CreatePictureWriter(format, dir.path() / "banded", w, h);
            ASSERT_EQ(writer->BytesPerPixel(), 3);
            // Rows in the writer's order, at its preferred stride (the case a BMP sends without a
            // copy) and at a wider one, with noise in the gaps.
            const std::size_t strides[] = {writer->PreferredStride(), std::size_t(w) * 3 + 5};
            std::vector<std::vector<std::uint8_t>> bands;
            int band = 0;
            for (int done = 0; done < h; ++band) {
                const int count = std::min(1 + band % 4 * 3, h - done); // 1, 4, 7, 10 rows, ...
                const std::size_t stride = strides[band % 2];
                std::vector<std::uint8_t> rows(stride * count, 0xA5);
                for (int i = 0; i < count; ++i) {
                    const int k = done + i; // k-th row in the writer's order
                    const int y = writer->Order() == tqx::RowOrder::BottomFirst ? h - 1 - k : k;
                    std::copy_n(&px[std::size_t(y) * w * 3], w * 3, &rows[i * stride]);
                }
                writer->WriteRows(rows.data(), count, static_cast<std::ptrdiff_t>(stride));
                done += count;
            }
            writer->Commit();
            EXPECT_EQ(Slurp(dir.path() / "banded"), Slurp(whole)) << tag;
            if (format == tqx::PictureFormat::Bmp) {
                EXPECT_EQ(Slurp(whole).size(), tqx::BmpWriter::FileSize(w, h)) << tag;
            }
            // Read back through our reader: the pixels, opaque.
            const auto reader = tqx::OpenPicture(dir.path() / "banded");
            ASSERT_EQ(reader->Width(), w);
            ASSERT_EQ(reader->Height(), h);
            EXPECT_FALSE(reader->HasAlpha());
            std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
            reader->ReadRows(0, h, bgra.data(), w * 4);
            for (std::size_t i = 0; i < std::size_t(w) * h; ++i) {
                ASSERT_EQ((std::vector<int>{bgra[4 * i], bgra[4 * i + 1], bgra[4 * i + 2], bgra[4 * i + 3]}),
                          (std::vector<int>{px[3 * i], px[3 * i + 1], px[3 * i + 2], 255}))
                    << tag << " pixel " << i;
            }
        }
    }
    EXPECT_EQ(EntriesIn(dir.path()), 3u) << "temporary files left behind";
}

// Too many rows fail at once, too few at Commit(); either way the old file stays and no temporary
// file is left, for every writer.
TEST(PictureWriter, TheWrongNumberOfRowsFailsAndLeavesNothingBehind)
{
    TempDir dir;
    const int w = 6, h = 4;
    const std::vector<std::uint8_t> rows(std::size_t(w) * 4 * (h + 1), 0x40);
    for (const WriterCase& c : kWriters) {
        const auto fresh = dir.path() / (std::string("fresh.") + c.name);
        const auto old = dir.write(std::string("old.") + c.name, "old contents");
        for (const fs::path& target : {fresh, old}) {
            for (const int first : {h + 1, 2}) { // more rows than the picture, then too few
                std::string failure;
                try {
                    const auto writer = c.make(target, w, h);
                    const auto stride = static_cast<std::ptrdiff_t>(std::size_t(w) * 4);
                    writer->WriteRows(rows.data(), first, stride);
                    if (first <= h)
                        writer->Commit();
                } catch (const tqx::FileError& e) {
                    EXPECT_EQ(e.Code(), tqx::ErrorCode::CannotWrite) << c.name;
                    failure = e.what();
                }
                EXPECT_EQ(failure, "Cannot write file " + target.string()) << c.name << " " << first << " rows";
            }
        }
        // One row too many after the right number: refused as well.
        const auto writer = c.make(fresh, w, h);
        writer->WriteRows(rows.data(), h, std::ptrdiff_t(w) * 4);
        EXPECT_THROW(writer->WriteRows(rows.data(), 1, std::ptrdiff_t(w) * 4), tqx::FileError) << c.name;
        EXPECT_FALSE(fs::exists(fresh)) << c.name;
        EXPECT_EQ(Slurp(old), "old contents") << c.name;
    }
    EXPECT_EQ(EntriesIn(dir.path()), 3u) << "temporary files left behind";
}

// A texture decoded to rows and written back through the shape, a band at a time at a stride with
// gaps, is the same file again, for layouts with and without alpha.
TEST(TextureWriter, RowsThroughTheWriterShapeRoundTrip)
{
    TempDir dir;
    const int w = 29, h = 17;
    for (const tqx::TChannelBits bits : {tqx::TChannelBits{5, 6, 5, 0}, tqx::TChannelBits{5, 5, 5, 1},
                                         tqx::TChannelBits{4, 4, 4, 4}}) {
        const std::string tag = tqx::DescribeChannels(bits);
        std::vector<std::uint16_t> words(std::size_t(w) * h);
        for (std::size_t i = 0; i < words.size(); ++i)
            words[i] = static_cast<std::uint16_t>(i * 2654435761u >> 7);
        const auto original = dir.path() / "original.tqx";
        {
            tqx::TextureWriter writer(original, w, h, bits);
            writer.WriteWords(words.data(), h);
            writer.Commit();
        }
        // Decoded colour, and alpha from the words' top bits put at the top of a byte.
        tqx::TextureReader reader(original);
        std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
        reader.ReadRows(0, h, bgr.data(), w * 3);
        const std::size_t stride = std::size_t(w) * 4 + 12;
        std::vector<std::uint8_t> bgra(stride * h, 0x5A);
        const int colour = bits.RedBits + bits.GreenBits + bits.BlueBits;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::size_t i = std::size_t(y) * w + x;
                std::uint8_t* p = &bgra[y * stride + std::size_t(x) * 4];
                std::copy_n(&bgr[i * 3], 3, p);
                p[3] = static_cast<std::uint8_t>(bits.AlphaBits ? (words[i] >> colour) << (8 - bits.AlphaBits) : 0);
            }

        const auto copy = dir.path() / "copy.tqx";
        std::unique_ptr<tqx::PictureWriter> writer = std::make_unique<tqx::TextureWriter>(copy, w, h, bits);
        ASSERT_EQ(writer->Order(), tqx::RowOrder::TopFirst);
        ASSERT_EQ(writer->BytesPerPixel(), 4);
        for (int first = 0; first < h; first += 5)
            writer->WriteRows(&bgra[first * stride], std::min(5, h - first), static_cast<std::ptrdiff_t>(stride));
        writer->Commit();
        EXPECT_EQ(Slurp(copy), Slurp(original)) << tag;
    }
}

namespace {

// A 24-bit BMP of `px` (Pattern's rows, top first), bottom-up or top-down, rows padded to 4 bytes.
void WriteBmp24(const fs::path& path, int w, int h, const std::vector<std::uint8_t>& px, bool topDown)
{
    const std::size_t rowBytes = (std::size_t(w) * 3 + 3) & ~std::size_t{3};
    std::string data(54 + rowBytes * std::size_t(h), '\0');
    const auto put = [&data](std::size_t at, std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            data[at + std::size_t(i)] = static_cast<char>(v >> (8 * i));
    };
    data[0] = 'B';
    data[1] = 'M';
    put(2, std::uint32_t(data.size()), 4);
    put(10, 54, 4);
    put(14, 40, 4);
    put(18, std::uint32_t(w), 4);
    put(22, std::uint32_t(topDown ? -h : h), 4);
    put(26, 1, 2);
    put(28, 24, 2);
    for (int y = 0; y < h; ++y)
        std::copy_n(px.begin() + std::ptrdiff_t(std::size_t(y) * w * 3), std::size_t(w) * 3,
                    data.begin() + std::ptrdiff_t(54 + rowBytes * std::size_t(topDown ? y : h - 1 - y)));
    std::ofstream(path, std::ios::binary) << data;
}

} // namespace

// A 24-bit file's stored rows, visited a band at a time with no widening, are the picture's rows
// top first whichever way the file stores them, and the texture encoded from them is the one the
// 4-byte rows give. Other kinds are not visited.
TEST(PictureReader, VisitsTheStoredRowsOfA24BitBmp)
{
    TempDir dir;
    const int w = 1001, h = 200; // rows with padding, several bands of 256 KiB
    const std::vector<std::uint8_t> px = Pattern(w, h);
    const tqx::TChannelBits bits{5, 6, 5, 0};
    for (bool topDown : {false, true}) {
        SCOPED_TRACE(topDown ? "top-down" : "bottom-up");
        const fs::path bmp = dir.path() / "in.bmp";
        WriteBmp24(bmp, w, h, px, topDown);

        std::vector<std::uint8_t> visited;
        const fs::path direct = dir.path() / "direct.tqx";
        {
            const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(bmp);
            tqx::TextureWriter writer(direct, w, h, bits);
            ASSERT_TRUE(reader->VisitBgrRows([&](const std::uint8_t* top, std::int32_t rows, std::ptrdiff_t step) {
                for (std::int32_t r = 0; r < rows; ++r)
                    visited.insert(visited.end(), top + r * step, top + r * step + 3 * w);
                writer.WriteBgrRows(top, rows, step);
            }));
            writer.Commit();
        }
        EXPECT_TRUE(visited == px);

        const fs::path widened = dir.path() / "widened.tqx";
        {
            const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(bmp);
            std::vector<std::uint8_t> rows(std::size_t(w) * h * 4);
            reader->ReadRows(0, h, rows.data(), std::ptrdiff_t(w) * 4);
            tqx::TextureWriter writer(widened, w, h, bits);
            writer.WriteRows(rows.data(), h, std::ptrdiff_t(w) * 4);
            writer.Commit();
        }
        EXPECT_EQ(Slurp(direct), Slurp(widened));
    }

    const fs::path png = dir.path() / "in.png";
    {
        const std::unique_ptr<tqx::PictureWriter> writer = tqx::CreatePictureWriter(tqx::PictureFormat::Png, png, 2, 1);
        const std::uint8_t row[6] = {1, 2, 3, 4, 5, 6};
        writer->WriteRows(row, 1, 6);
        writer->Commit();
    }
    bool called = false;
    EXPECT_FALSE(tqx::OpenPicture(png)->VisitBgrRows([&](const std::uint8_t*, std::int32_t, std::ptrdiff_t) { called = true; }));
    EXPECT_FALSE(called);
}
