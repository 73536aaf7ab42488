#include "ScaledRows.h"

#include <algorithm>
#include <vector>

#include "PixelConvert.h"
#include "TextureError.h"

namespace tqx {

namespace {

// Running sums of one output pixel's box. With at most kMaxDimension columns and kRowsPerBox rows
// in a box, a sum of 255 * 255 products stays below 2^35: 64 bits hold it.
// The most a band of rows read in one call holds: a few dozen rows of a small texture, one row of
// a very wide one.
constexpr std::size_t kBandBytes = 64 * 1024;

struct BoxSum {
    std::uint64_t weighted[3] = {0, 0, 0}; // blue, green, red, each times alpha
    std::uint64_t plain[3] = {0, 0, 0};    // blue, green, red
    std::uint64_t alpha = 0;
    std::uint64_t count = 0;
};

std::uint8_t Mean(std::uint64_t sum, std::uint64_t count)
{
    return static_cast<std::uint8_t>((sum + count / 2) / count);
}

void Store(std::uint8_t* out, ByteOrder order, std::uint8_t b, std::uint8_t g, std::uint8_t r,
           std::uint8_t a)
{
    out[0] = order == ByteOrder::Bgra ? b : r;
    out[1] = g;
    out[2] = order == ByteOrder::Bgra ? r : b;
    out[3] = a;
}

} // namespace

bool HasAlpha(const TChannelBits& bits)
{
    return bits.AlphaBits >= 1 && bits.AlphaBits <= 16;
}

std::uint8_t AlphaOfWord(std::uint16_t word, std::int32_t alphaBits)
{
    const unsigned value = unsigned(word) >> (16 - alphaBits);
    const unsigned largest = (1u << alphaBits) - 1u;
    return static_cast<std::uint8_t>((value * 255u + largest / 2u) / largest);
}

PictureSize FitWithin(PictureSize size, std::int32_t longest)
{
    const std::int32_t side = std::max(size.Width, size.Height);
    if (side <= longest || side == 0)
        return size;
    auto scale = [&](std::int32_t v) {
        const auto scaled = (std::int64_t(v) * longest + side / 2) / side;
        return static_cast<std::int32_t>(std::clamp<std::int64_t>(scaled, 1, v));
    };
    return {scale(size.Width), scale(size.Height)};
}

void ReadScaledRows(TextureReader& reader, PictureSize size, ByteOrder order, std::uint8_t* dst,
                    std::ptrdiff_t stride)
{
    const std::int32_t srcW = reader.Width();
    const std::int32_t srcH = reader.Height();
    if (size.Width < 1 || size.Height < 1 || size.Width > srcW || size.Height > srcH)
        throw PictureSizeError(size.Width, size.Height, " cannot be read from a texture of that size");

    const TChannelBits& bits = reader.Channels();
    const bool alpha = HasAlpha(bits);
    const PixelConverter converter(bits);
    const auto width = static_cast<std::size_t>(srcW);
    // When every row is taken (no box higher than kRowsPerBox rows), rows are read a band at a time,
    // one call for many rows; otherwise one row at a time, so that the rows skipped are not read.
    const bool everyRow = (srcH + size.Height - 1) / size.Height <= kRowsPerBox;
    const std::int32_t bandRows =
        everyRow ? static_cast<std::int32_t>(std::clamp<std::size_t>(kBandBytes / (2 * width), 1, std::size_t(srcH)))
                 : 1;
    std::vector<std::uint16_t> band(width * static_cast<std::size_t>(bandRows));
    std::int32_t bandTop = 0;
    std::int32_t bandCount = 0; // rows [bandTop, bandTop + bandCount) are in `band`
    const std::uint16_t* words = band.data();
    std::vector<std::uint8_t> bgr(width * 3);
    auto readRow = [&](std::int32_t row) {
        if (row < bandTop || row >= bandTop + bandCount) {
            bandTop = row;
            bandCount = std::min(bandRows, srcH - row);
            reader.ReadWords(row, bandCount, band.data());
        }
        words = band.data() + static_cast<std::size_t>(row - bandTop) * width;
        converter.ConvertRow(words, width, bgr.data());
    };
    auto alphaAt = [&](std::size_t x) -> std::uint8_t {
        return alpha ? AlphaOfWord(words[x], bits.AlphaBits) : 0xFF;
    };

    if (size.Width == srcW && size.Height == srcH) {
        for (std::int32_t y = 0; y < srcH; ++y) {
            readRow(y);
            std::uint8_t* out = dst + y * stride;
            for (std::size_t x = 0; x < width; ++x, out += 4)
                Store(out, order, bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2], alphaAt(x));
        }
        return;
    }

    // Source column x falls in the box of output column x * outW / srcW.
    const auto outW = static_cast<std::size_t>(size.Width);
    std::vector<std::uint32_t> boxOf(width);
    for (std::size_t x = 0; x < width; ++x)
        boxOf[x] = static_cast<std::uint32_t>(std::uint64_t(x) * outW / width);
    std::vector<BoxSum> sums(outW);
    for (std::int32_t y = 0; y < size.Height; ++y) {
        const auto top = static_cast<std::int32_t>(std::int64_t(y) * srcH / size.Height);
        const auto bottom = static_cast<std::int32_t>(std::int64_t(y + 1) * srcH / size.Height);
        const std::int32_t rows = bottom - top; // at least 1, as size.Height <= srcH
        const std::int32_t samples = std::min(rows, kRowsPerBox);
        std::fill(sums.begin(), sums.end(), BoxSum{});
        for (std::int32_t i = 0; i < samples; ++i) {
            // One row of each of `samples` equal bands of the box, the i-th band's row i / samples of
            // the way into it (rows 0, 5, 10 and 15 of a 16-row box): the rows taken fall on every
            // phase of a pattern whose period divides the band, so fine stripes and checkerboards
            // average as the whole box does instead of showing only their light or dark rows.
            // Always below `rows`: (samples - 1) * rows * (samples + 1) / samples^2 < rows.
            readRow(top + static_cast<std::int32_t>(std::int64_t(i) * rows * (samples + 1) /
                                                    (std::int64_t(samples) * samples)));
            if (!alpha) {
                // Opaque: the weighted means are the plain ones, as every weight is 255.
                for (std::size_t x = 0; x < width; ++x) {
                    BoxSum& s = sums[boxOf[x]];
                    for (int c = 0; c < 3; ++c)
                        s.plain[c] += bgr[3 * x + c];
                    ++s.count;
                }
                continue;
            }
            for (std::size_t x = 0; x < width; ++x) {
                BoxSum& s = sums[boxOf[x]];
                const std::uint8_t a = alphaAt(x);
                for (int c = 0; c < 3; ++c) {
                    s.weighted[c] += std::uint64_t(bgr[3 * x + c]) * a;
                    s.plain[c] += bgr[3 * x + c];
                }
                s.alpha += a;
                ++s.count;
            }
        }
        std::uint8_t* out = dst + y * stride;
        for (std::size_t x = 0; x < outW; ++x, out += 4) {
            const BoxSum& s = sums[x];
            std::uint8_t c[3];
            for (int i = 0; i < 3; ++i)
                c[i] = !alpha || s.alpha == 0 ? Mean(s.plain[i], s.count) : Mean(s.weighted[i], s.alpha);
            Store(out, order, c[0], c[1], c[2], alpha ? Mean(s.alpha, s.count) : std::uint8_t(0xFF));
        }
    }
}

} // namespace tqx
