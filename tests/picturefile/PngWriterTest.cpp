// The streamed PNG writer against libpng's simplified interface writing the whole picture at once
// (the way PNG files were written before), and both read back by Qt's PNG reader.
#include <gtest/gtest.h>

#include <QImage>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "PictureFile.h"
#include "PngFile.h"
#include "TextureFixtures.h"

namespace {

std::string Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The whole picture (blue-green-red, top row first) as libpng's simplified interface writes it.
std::string WholePictureReference(int w, int h, const std::vector<std::uint8_t>& bgr)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(w);
    image.height = png_uint_32(h);
    image.format = PNG_FORMAT_BGR;
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    std::vector<char> memory(size);
    const bool ok = png_image_write_to_memory(&image, memory.data(), &size, 0, bgr.data(), w * 3, nullptr);
    png_image_free(&image);
    EXPECT_TRUE(ok) << image.message;
    return std::string(memory.data(), ok ? size : 0);
}

// Noise in some rows and smooth runs in others, so that every filter type and several IDAT chunks
// come into play.
std::vector<std::uint8_t> Picture(int w, int h)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * 3);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; ++x) {
            state = state * 1103515245u + 12345u;
            px[std::size_t(y) * w * 3 + x] =
                static_cast<std::uint8_t>(y % 3 == 0 ? state >> 24 : (x * 5 + y * 3) / 4);
        }
    return px;
}

} // namespace

TEST(PngWriter, RowsStreamedGiveTheFileOfTheWholePictureWriter)
{
    TempDir dir;
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{3, 2}, std::pair{33, 17}, std::pair{640, 480}}) {
        const auto px = Picture(w, h);
        const std::string tag = std::to_string(w) + " x " + std::to_string(h);
        const auto path = dir.path() / "streamed.png";
        {
            // Streamed in bands of 7 rows.
            const auto writer = tqx::CreatePictureWriter(tqx::PictureFormat::Png, path, w, h);
            for (int first = 0; first < h; first += 7)
                writer->WriteRows(&px[std::size_t(first) * w * 3], std::min(7, h - first), w * 3);
            writer->Commit();
        }
        const std::string streamed = Slurp(path);
        EXPECT_EQ(streamed, WholePictureReference(w, h, px)) << tag;

        const QImage image(QString::fromStdString(path.string()), "PNG");
        ASSERT_FALSE(image.isNull()) << tag;
        ASSERT_EQ(image.width(), w);
        ASSERT_EQ(image.height(), h);
        EXPECT_FALSE(image.hasAlphaChannel()) << tag;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p = &px[(std::size_t(y) * w + x) * 3];
                ASSERT_EQ(image.pixel(x, y), qRgb(p[2], p[1], p[0])) << tag << " at " << x << "," << y;
            }

        // WritePicture, which the viewer's Save uses, gives the same file.
        const auto saved = dir.path() / "saved.png";
        tqx::WritePicture(tqx::PictureFormat::Png, saved, w, h, px.data(), w * 3);
        EXPECT_EQ(Slurp(saved), streamed) << tag;
    }
}
