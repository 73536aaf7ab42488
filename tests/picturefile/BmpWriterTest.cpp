#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

#include "BmpWriter.h"
#include "FileError.h"
#include "TextureFixtures.h"

namespace {

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::uint8_t> Pattern(int w, int h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    for (std::size_t i = 0; i < px.size(); ++i)
        px[i] = static_cast<std::uint8_t>(i * 37 + i / 3);
    return px;
}

std::size_t EntriesIn(const std::filesystem::path& dir)
{
    return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

} // namespace

// Qt's reader stands in for "any viewer": widths 1 to 5 cover every row padding.
TEST(BmpWriter, IndependentReaderSeesTheSamePixels)
{
    TempDir dir;
    for (int w : {1, 2, 3, 4, 5, 33}) {
        const int h = 3;
        const auto px = Pattern(w, h);
        const auto path = dir.path() / ("p" + std::to_string(w) + ".bmp");
        tqx::WriteBmp24(path, w, h, px.data(), w * 3);

        const std::string file = Slurp(path);
        ASSERT_EQ(file.size(), tqx::BmpWriter::FileSize(w, h));
        EXPECT_EQ(file.substr(0, 2), "BM");
        EXPECT_EQ(static_cast<unsigned char>(file[14]), 40); // BITMAPINFOHEADER
        EXPECT_EQ(static_cast<unsigned char>(file[28]), 24); // bits per pixel

        QImage img(QString::fromStdString(path.string()), "BMP");
        ASSERT_FALSE(img.isNull());
        ASSERT_EQ(img.width(), w);
        ASSERT_EQ(img.height(), h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const auto* p = &px[(std::size_t(y) * w + x) * 3];
                EXPECT_EQ(img.pixel(x, y), qRgb(p[2], p[1], p[0])) << w << ": " << x << "," << y;
            }
    }
    EXPECT_EQ(EntriesIn(dir.path()), 6u) << "temporary files left behind";
}

// Rows handed over in file order (padded, bottom row first) make the same file as picture rows,
// also when the two ways are mixed in one file; one row too many fails and leaves nothing.
TEST(BmpWriter, FileOrderRowsMakeTheSameFile)
{
    TempDir dir;
    for (int w : {1, 2, 3, 4, 5, 33}) {
        const int h = 5;
        const auto px = Pattern(w, h);
        const auto expected = dir.path() / "expected.bmp";
        tqx::WriteBmp24(expected, w, h, px.data(), w * 3);

        const std::size_t rowBytes = tqx::BmpWriter::FileRowBytes(w);
        std::vector<std::uint8_t> fileRows(rowBytes * h, 0);
        for (int r = 0; r < h; ++r) // file row r is picture row h - 1 - r
            std::copy_n(&px[std::size_t(h - 1 - r) * w * 3], w * 3, &fileRows[r * rowBytes]);
        const auto path = dir.path() / "file-order.bmp";
        std::filesystem::remove(path);
        tqx::BmpWriter writer(path, w, h);
        writer.WriteFileRows(fileRows.data(), 2);
        writer.WriteRows(&px[std::size_t(h - 3) * w * 3], 1, -w * 3);
        writer.WriteFileRows(&fileRows[3 * rowBytes], 2);
        EXPECT_THROW(writer.WriteFileRows(fileRows.data(), 1), tqx::FileError) << w;
        EXPECT_FALSE(std::filesystem::exists(path));

        tqx::BmpWriter again(path, w, h);
        again.WriteFileRows(fileRows.data(), h);
        again.Commit();
        EXPECT_EQ(Slurp(path), Slurp(expected)) << w;
    }
    EXPECT_EQ(EntriesIn(dir.path()), 2u) << "temporary files left behind";
}

TEST(BmpWriter, OverwritesAnExistingFile)
{
    TempDir dir;
    const auto path = dir.write("out.bmp", "old contents");
    const auto px = Pattern(2, 2);
    tqx::WriteBmp24(path, 2, 2, px.data(), 6);
    EXPECT_EQ(Slurp(path).size(), tqx::BmpWriter::FileSize(2, 2));
}

TEST(BmpWriter, AnUnfinishedWriteLeavesTheOldFileAndNoTemporary)
{
    TempDir dir;
    const auto path = dir.write("out.bmp", "old contents");
    const auto px = Pattern(4, 4);
    {
        tqx::BmpWriter writer(path, 4, 4);
        writer.WriteRows(px.data(), 2, 12);
        EXPECT_THROW(writer.Commit(), tqx::FileError); // two rows are missing
    }
    {
        tqx::BmpWriter writer(path, 4, 4);
        writer.WriteRows(px.data(), 4, 12);
        // Abandoned without Commit(), as when an exception unwinds past it.
    }
    EXPECT_EQ(Slurp(path), "old contents");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST(BmpWriter, ErrorsNameTheTarget)
{
    TempDir dir;
    const auto inMissingFolder = dir.path() / "no-such-folder" / "out.bmp";
    try {
        tqx::BmpWriter writer(inMissingFolder, 1, 1);
        FAIL();
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot create file " + inMissingFolder.string() + ": No such file or directory");
    }
    try {
        tqx::BmpWriter writer(dir.path() / "big.bmp", 65535, 65535);
        FAIL();
    } catch (const tqx::FileError& e) {
        EXPECT_EQ(std::string(e.what()), "Picture size 65535 x 65535 is too large for a BMP file");
    }
    if (::geteuid() != 0) {
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_read |
                                                     std::filesystem::perms::owner_exec);
        EXPECT_THROW(tqx::BmpWriter(dir.path() / "ro.bmp", 1, 1), tqx::FileError);
    }
}

#ifdef __linux__
// Running out of space in the middle of a picture.
TEST(BmpWriter, WriteFailureIsReported)
{
    // A file-size limit makes every write past 4 KiB fail, as a full disk would.
    TempDir dir;
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct rlimit small = old;
    small.rlim_cur = 4096;
    signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    const auto path = dir.write("out.bmp", "old contents");
    const auto px = Pattern(100, 100);
    std::string message;
    try {
        tqx::WriteBmp24(path, 100, 100, px.data(), 300);
    } catch (const tqx::FileError& e) {
        message = e.what();
    }
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_EQ(message, "Cannot write file " + path.string() + ": File too large");
    EXPECT_EQ(Slurp(path), "old contents");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}
#endif
