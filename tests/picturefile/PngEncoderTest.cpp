// The PNG encoder's image data: one zlib stream made of bands however many threads deflate them,
// and the filters it picks for a texture's pixels (low bits 0), against the size zlib gives the
// unfiltered rows.
#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "PictureFile.h"
#include "PictureReader.h"
#include "PngEncoder.h"
#include "TextureFixtures.h"

namespace {

class VectorSink final : public tqx::ByteSink {
public:
    void Write(const void* data, std::size_t size) override
    {
        const auto* p = static_cast<const std::uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + size);
    }
    void Commit() override {}
    [[noreturn]] void Fail() override { throw std::logic_error("failed"); }
    std::vector<std::uint8_t> Bytes;
};

std::uint32_t Be32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// The image data's zlib stream (every IDAT chunk's data in order), each chunk's CRC checked.
std::vector<std::uint8_t> ImageData(const std::vector<std::uint8_t>& png)
{
    std::vector<std::uint8_t> data;
    for (std::size_t at = 8; at + 12 <= png.size();) {
        const std::size_t length = Be32(png.data() + at);
        EXPECT_EQ(crc32(0, png.data() + at + 4, uInt(4 + length)), Be32(png.data() + at + 8 + length));
        if (std::memcmp(png.data() + at + 4, "IDAT", 4) == 0)
            data.insert(data.end(), png.data() + at + 8, png.data() + at + 8 + length);
        at += 12 + length;
    }
    return data;
}

// The zlib stream inflated, its Adler-32 checked by zlib; empty if zlib refuses it.
std::vector<std::uint8_t> Inflate(const std::vector<std::uint8_t>& stream, std::size_t size)
{
    std::vector<std::uint8_t> out(size);
    uLongf outSize = uLongf(size);
    if (uncompress(out.data(), &outSize, stream.data(), uLong(stream.size())) != Z_OK || outSize != size)
        return {};
    return out;
}

std::vector<std::uint8_t> Slurp(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Blue-green-red rows of random 5-6-5 words as a texture decodes them: 5, 6 and 5 top bits, the
// others 0.
std::vector<std::uint8_t> RandomTexturePixels(int w, int h)
{
    std::vector<std::uint8_t> bgr(std::size_t(w) * h * 3);
    std::uint32_t state = 77;
    for (std::size_t i = 0; i < bgr.size(); i += 3) {
        state = state * 1664525u + 1013904223u;
        bgr[i] = std::uint8_t((state >> 8) & 0xF8);
        bgr[i + 1] = std::uint8_t((state >> 16) & 0xFC);
        bgr[i + 2] = std::uint8_t((state >> 24) & 0xF8);
    }
    return bgr;
}

} // namespace

// A picture of several bands (rows of 6,000 bytes, about 87 to a band) deflated on one thread
// and on four gives the same file, whose image data is one zlib stream with a right Adler-32 and
// the program's own reader gives the pixels back; a picture given row by row the same again.
TEST(PngEncoder, BandsMakeOneStreamWhateverTheThreads)
{
    const int w = 1500, h = 400;
    std::vector<std::uint8_t> rgba(std::size_t(w) * h * 4);
    std::uint32_t state = 3;
    for (std::size_t i = 0; i < rgba.size(); ++i) {
        state = state * 1103515245u + 12345u;
        rgba[i] = std::uint8_t((i / 4 / w) % 5 == 0 ? state >> 24 : (i % (4 * w)) / 7);
    }
    std::map<int, std::vector<std::uint8_t>> files;
    for (const int threads : {1, 4}) {
        VectorSink sink;
        tqx::PngEncoder encoder(sink, w, h, tqx::PngSource::Rgba, tqx::kDefaultPngLevel, {}, threads);
        encoder.AddRows(rgba.data(), h, std::ptrdiff_t(w) * 4);
        encoder.Finish();
        files[threads] = sink.Bytes;
    }
    {
        VectorSink sink;
        tqx::PngEncoder encoder(sink, w, h, tqx::PngSource::Rgba, tqx::kDefaultPngLevel, {}, 3);
        for (int y = 0; y < h; ++y)
            encoder.AddRows(rgba.data() + std::size_t(y) * w * 4, 1, 0);
        encoder.Finish();
        EXPECT_TRUE(sink.Bytes == files[1]) << "row by row";
    }
    EXPECT_TRUE(files[1] == files[4]);
    const std::vector<std::uint8_t> filtered = Inflate(ImageData(files[4]), std::size_t(h) * (1 + 4 * w));
    ASSERT_FALSE(filtered.empty()) << "zlib refuses the image data";

    TempDir dir;
    const auto path = dir.path() / "bands.png";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(files[4].data()),
                                                std::streamsize(files[4].size()));
    const auto reader = tqx::OpenPicture(path);
    std::vector<std::uint8_t> bgra(rgba.size());
    reader->ReadRows(0, h, bgra.data(), std::ptrdiff_t(w) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4)
        std::swap(bgra[i], bgra[i + 2]);
    EXPECT_TRUE(bgra == rgba);
}

TEST(PngEncoder, RefusesWhatNoPngHolds)
{
    VectorSink sink;
    const std::uint8_t pixel[4] = {};
    EXPECT_THROW(tqx::PngEncoder(sink, 0, 1, tqx::PngSource::Bgr), std::invalid_argument);
    EXPECT_THROW(tqx::PngEncoder(sink, 1, 65536, tqx::PngSource::Bgr), std::invalid_argument);
    EXPECT_THROW(tqx::PngEncoder(sink, 1, 1, tqx::PngSource::Bgr, 0), std::invalid_argument);
    EXPECT_THROW(tqx::PngEncoder(sink, 1, 1, tqx::PngSource::Bgr, 10), std::invalid_argument);
    EXPECT_TRUE(sink.Bytes.empty());
    tqx::PngEncoder encoder(sink, 1, 2, tqx::PngSource::Bgr);
    EXPECT_THROW(encoder.AddRows(pixel, 3, 3), std::logic_error);
    encoder.AddRows(pixel, 1, 3);
    EXPECT_THROW(encoder.Finish(), std::logic_error) << "a row missing";
}

// The pixels of a texture have their low bits 0. Average's residuals do not (it halves), the other
// filters' do, so Average is never taken for them; the file is then at most 1.05x the size zlib's
// default level gives the rows unfiltered (as other converters write such pictures), where
// libpng's choice of filters took Average for a fifth of the rows.
TEST(PngEncoder, ATexturesPixelsKeepTheirZeroLowBits)
{
    const int w = 512, h = 384;
    const std::vector<std::uint8_t> bgr = RandomTexturePixels(w, h);
    TempDir dir;
    const auto path = dir.path() / "texture.png";
    tqx::WritePicture(tqx::PictureFormat::Png, path, w, h, bgr.data(), std::ptrdiff_t(w) * 3);
    const std::vector<std::uint8_t> png = Slurp(path);
    const std::size_t rowBytes = 1 + std::size_t(w) * 3;
    const std::vector<std::uint8_t> filtered = Inflate(ImageData(png), rowBytes * h);
    ASSERT_FALSE(filtered.empty());
    int average = 0;
    for (int y = 0; y < h; ++y)
        average += filtered[std::size_t(y) * rowBytes] == 3;
    EXPECT_EQ(average, 0) << "rows filtered with Average";

    std::vector<std::uint8_t> unfiltered(rowBytes * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w * 3; x += 3) {
            std::uint8_t* to = &unfiltered[std::size_t(y) * rowBytes + 1 + std::size_t(x)];
            const std::uint8_t* from = &bgr[std::size_t(y) * w * 3 + std::size_t(x)];
            to[0] = from[2];
            to[1] = from[1];
            to[2] = from[0];
        }
    uLongf zlibSize = compressBound(uLong(unfiltered.size()));
    std::vector<std::uint8_t> zlibData(zlibSize);
    ASSERT_EQ(compress2(zlibData.data(), &zlibSize, unfiltered.data(), uLong(unfiltered.size()), 6), Z_OK);
    EXPECT_LE(double(png.size()), 1.05 * double(zlibSize));
}
