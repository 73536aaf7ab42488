// The streamed PNG writer, its files read back by libpng's simplified interface and by Qt's PNG
// reader, independent readers.
#include <gtest/gtest.h>

#include <QImage>

#include <png.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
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

// The pixels of a PNG as libpng's simplified interface reads them: blue-green-red, or
// blue-green-red-alpha with `alpha`, top row first; empty if libpng refuses the file.
std::vector<std::uint8_t> LibpngPixels(const std::string& file, bool alpha, int& w, int& h)
{
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        ADD_FAILURE() << image.message;
        return {};
    }
    image.format = alpha ? PNG_FORMAT_BGRA : PNG_FORMAT_BGR;
    w = int(image.width);
    h = int(image.height);
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    const bool ok = png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    EXPECT_TRUE(ok) << image.message;
    png_image_free(&image);
    return ok ? pixels : std::vector<std::uint8_t>{};
}

// Noise in some rows and smooth runs in others, so that every filter type and several IDAT chunks
// come into play; `bpp` bytes a pixel.
std::vector<std::uint8_t> Picture(int w, int h, int bpp)
{
    std::vector<std::uint8_t> px(std::size_t(w) * h * bpp);
    std::uint32_t state = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * bpp; ++x) {
            state = state * 1103515245u + 12345u;
            px[std::size_t(y) * w * bpp + x] =
                static_cast<std::uint8_t>(y % 3 == 0 ? state >> 24 : (x * 5 + y * 3) / 4);
        }
    return px;
}

} // namespace

// RGB from blue-green-red rows and RGBA from blue-green-red-alpha rows, at every level, at sizes
// of one pixel up to several bands of the encoder's (512 KiB each, deflated on several threads):
// libpng and Qt read back exactly the pixels given, however the rows were handed over (in bands
// of 7 or whole through WritePicture, which the viewer's Save uses: the same file).
TEST(PngWriter, EveryLevelAndColourTypeReadsBackAsGivenByLibpngAndQt)
{
    TempDir dir;
    struct Case {
        int w, h;
        bool alpha;
        std::vector<int> levels;
    };
    const Case cases[] = {{1, 1, false, {1, 9}}, {3, 2, true, {1, 9}},   {33, 17, false, {1, 2, 3, 4, 5, 6, 7, 8, 9}},
                          {33, 17, true, {1, 3, 6, 9}}, {640, 480, false, {1, 9}}, {700, 500, true, {1, 4}}};
    for (const Case& c : cases) {
        const int bpp = c.alpha ? 4 : 3;
        const auto px = Picture(c.w, c.h, bpp);
        for (const int level : c.levels) {
            const std::string tag = std::to_string(c.w) + " x " + std::to_string(c.h) + (c.alpha ? " RGBA" : " RGB") +
                                    " level " + std::to_string(level);
            const auto path = dir.path() / "streamed.png";
            {
                const auto writer = tqx::CreatePictureWriter(tqx::PictureFormat::Png, path, c.w, c.h, c.alpha,
                                                             tqx::IfExists::Replace, level);
                for (int first = 0; first < c.h; first += 7)
                    writer->WriteRows(&px[std::size_t(first) * c.w * bpp], std::min(7, c.h - first), c.w * bpp);
                writer->Commit();
            }
            const std::string streamed = Slurp(path);
            int w = 0, h = 0;
            EXPECT_TRUE(LibpngPixels(streamed, c.alpha, w, h) == px) << tag;
            EXPECT_EQ(w, c.w);
            EXPECT_EQ(h, c.h);

            const QImage image(QString::fromStdString(path.string()), "PNG");
            ASSERT_FALSE(image.isNull()) << tag;
            ASSERT_EQ(image.width(), c.w);
            ASSERT_EQ(image.height(), c.h);
            EXPECT_EQ(image.hasAlphaChannel(), c.alpha) << tag;
            int wrong = 0;
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) {
                    const std::uint8_t* p = &px[(std::size_t(y) * c.w + x) * bpp];
                    const QRgb want = qRgba(p[2], p[1], p[0], c.alpha ? p[3] : 255);
                    if (image.pixel(x, y) != want && wrong++ < 3)
                        ADD_FAILURE() << tag << " at " << x << "," << y;
                }

            if (level == tqx::kDefaultPngLevel) {
                const auto saved = dir.path() / "saved.png";
                tqx::WritePicture(tqx::PictureFormat::Png, saved, c.w, c.h, px.data(), c.w * bpp, bpp);
                EXPECT_EQ(Slurp(saved), streamed) << tag;
            }
        }
    }
}

TEST(PngWriter, RefusesALevelOutsideOneToNine)
{
    TempDir dir;
    for (const int level : {0, 10})
        EXPECT_THROW(tqx::CreatePictureWriter(tqx::PictureFormat::Png, dir.path() / "x.png", 2, 2, false,
                                              tqx::IfExists::Replace, level),
                     std::invalid_argument);
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}
