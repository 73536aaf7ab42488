#include "ScaledRows.h"

#include <algorithm>
#include <vector>

#include "TextureError.h"

namespace tqx {

namespace {

// The most a band of rows read in one call holds: a few dozen rows of a small texture, one row of
// a very wide one.
constexpr std::size_t kBandBytes = 64 * 1024;

std::uint8_t Mean(std::uint64_t sum, std::uint64_t count)
{
    return static_cast<std::uint8_t>((sum + count / 2) / count);
}

void Store(std::uint8_t* out, ByteOrder order, std::uint8_t b, std::uint8_t g, std::uint8_t r,
           std::uint8_t a)
{
    const bool blueFirst = order == ByteOrder::Bgra || order == ByteOrder::Bgr;
    out[0] = blueFirst ? b : r;
    out[1] = g;
    out[2] = blueFirst ? r : b;
    if (BytesPerPixel(order) == 4)
        out[3] = a;
}

// A 32-bit integer hash whose every output bit depends on every input bit, so that neighbouring
// boxes get unrelated rows.
std::uint32_t Hash(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7FEB352Du;
    x ^= x >> 15;
    x *= 0x846CA68Bu;
    x ^= x >> 16;
    return x;
}

} // namespace

std::int32_t RowsReadOfBox(std::int32_t box, std::int32_t rows, std::int32_t offsets[kRowsPerBox])
{
    if (rows <= kRowsPerBox) {
        for (std::int32_t i = 0; i < rows; ++i)
            offsets[i] = i;
        return std::max(rows, 0);
    }
    // The permutation of 0..3 numbered `hash % 24`, decoded from its factorial-base digits.
    const std::uint32_t hash = Hash(static_cast<std::uint32_t>(box));
    std::int32_t left[kRowsPerBox] = {0, 1, 2, 3};
    std::int32_t order[kRowsPerBox];
    std::uint32_t index = hash % 24;
    for (std::int32_t n = kRowsPerBox; n > 0; --n) {
        const auto pick = static_cast<std::int32_t>(index % std::uint32_t(n));
        index /= std::uint32_t(n);
        order[kRowsPerBox - n] = left[pick];
        std::copy(left + pick + 1, left + n, left + pick);
    }
    for (std::int32_t i = 0; i < kRowsPerBox; ++i) {
        // rows <= kMaxDimension, so these products stay far below 2^31.
        const std::int32_t start = i * rows / kRowsPerBox;
        const std::int32_t length = (i + 1) * rows / kRowsPerBox - start; // at least 1
        const std::int32_t groups = length / 4;
        std::int32_t offset = order[i] * length / 4; // a band shorter than a group: spread over it
        if (groups > 0) {
            const std::uint32_t group = groups == 1 ? 0 : Hash(hash + std::uint32_t(i) + 1u) % std::uint32_t(groups);
            offset = 4 * static_cast<std::int32_t>(group) + order[i];
        }
        offsets[i] = start + offset;
    }
    return kRowsPerBox;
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

ScaledRowWriter::ScaledRowWriter(PictureSize source, const TChannelBits& bits, PictureSize size, ByteOrder order,
                                 std::uint8_t* dst, std::ptrdiff_t stride)
    : source_(source), size_(size), order_(order), dst_(dst), stride_(stride), converter_(bits),
      field_(AlphaFieldOf(bits)), full_(size.Width == source.Width && size.Height == source.Height)
{
    if (size.Width < 1 || size.Height < 1 || size.Width > source.Width || size.Height > source.Height)
        throw PictureSizeError(size.Width, size.Height, " cannot be read from a texture of that size");
    const auto width = static_cast<std::size_t>(source.Width);
    bgr_.resize(width * 3);
    // AlphaOf of every value the field can hold, so that the pixel loops need no division.
    alphaOfValue_.resize(std::size_t(1) << field_.Bits);
    for (std::size_t v = 0; v < alphaOfValue_.size(); ++v)
        alphaOfValue_[v] = AlphaOf(static_cast<std::uint16_t>(v << field_.Shift), field_);
    if (!full_) {
        // Source column x falls in the box of output column x * outW / srcW.
        const auto outW = static_cast<std::size_t>(size.Width);
        boxOf_.resize(width);
        for (std::size_t x = 0; x < width; ++x)
            boxOf_[x] = static_cast<std::uint32_t>(std::uint64_t(x) * outW / width);
        sums_.resize(outW);
    }
    StartBox();
}

void ScaledRowWriter::StartBox()
{
    sample_ = 0;
    if (full_) {
        top_ = row_;
        samples_ = row_ < size_.Height ? 1 : 0;
        offsets_[0] = 0;
        return;
    }
    if (row_ >= size_.Height) {
        samples_ = 0;
        return;
    }
    top_ = static_cast<std::int32_t>(std::int64_t(row_) * source_.Height / size_.Height);
    const auto bottom = static_cast<std::int32_t>(std::int64_t(row_ + 1) * source_.Height / size_.Height);
    samples_ = RowsReadOfBox(row_, bottom - top_, offsets_); // at least 1 row, as size.Height <= srcH
    std::fill(sums_.begin(), sums_.end(), BoxSum{});
}

std::int32_t ScaledRowWriter::NextRow() const
{
    return sample_ < samples_ ? top_ + offsets_[sample_] : -1;
}

void ScaledRowWriter::AddRow(const std::uint16_t* words)
{
    if (sample_ >= samples_)
        return;
    const auto width = static_cast<std::size_t>(source_.Width);
    const std::size_t pixelBytes = BytesPerPixel(order_);
    const bool alpha = field_.Bits > 0;
    const unsigned fieldMask = static_cast<unsigned>(alphaOfValue_.size() - 1);
    auto alphaAt = [&](std::size_t x) -> std::uint8_t {
        return alphaOfValue_[(unsigned(words[x]) >> field_.Shift) & fieldMask];
    };
    converter_.ConvertRow(words, width, bgr_.data());
    const std::uint8_t* bgr = bgr_.data();

    if (full_) {
        std::uint8_t* out = dst_ + row_ * stride_;
        for (std::size_t x = 0; x < width; ++x, out += pixelBytes)
            Store(out, order_, bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2], alphaAt(x));
        ++row_;
        StartBox();
        return;
    }

    if (!alpha) {
        // Opaque: the weighted means are the plain ones, as every weight is 255.
        for (std::size_t x = 0; x < width; ++x) {
            BoxSum& s = sums_[boxOf_[x]];
            for (int c = 0; c < 3; ++c)
                s.plain[c] += bgr[3 * x + c];
            ++s.count;
        }
    } else {
        for (std::size_t x = 0; x < width; ++x) {
            BoxSum& s = sums_[boxOf_[x]];
            const std::uint8_t a = alphaAt(x);
            for (int c = 0; c < 3; ++c) {
                s.weighted[c] += std::uint64_t(bgr[3 * x + c]) * a;
                s.plain[c] += bgr[3 * x + c];
            }
            s.alpha += a;
            ++s.count;
        }
    }
    if (++sample_ < samples_)
        return;
    std::uint8_t* out = dst_ + row_ * stride_;
    for (std::size_t x = 0; x < sums_.size(); ++x, out += pixelBytes) {
        const BoxSum& s = sums_[x];
        std::uint8_t c[3];
        for (int i = 0; i < 3; ++i)
            c[i] = !alpha || s.alpha == 0 ? Mean(s.plain[i], s.count) : Mean(s.weighted[i], s.alpha);
        Store(out, order_, c[0], c[1], c[2], alpha ? Mean(s.alpha, s.count) : std::uint8_t(0xFF));
    }
    ++row_;
    StartBox();
}

void ReadScaledRows(TextureReader& reader, PictureSize size, ByteOrder order, std::uint8_t* dst,
                    std::ptrdiff_t stride)
{
    const std::int32_t srcW = reader.Width();
    const std::int32_t srcH = reader.Height();
    ScaledRowWriter writer({srcW, srcH}, reader.Channels(), size, order, dst, stride);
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
    for (std::int32_t row = writer.NextRow(); row >= 0; row = writer.NextRow()) {
        if (row < bandTop || row >= bandTop + bandCount) {
            bandTop = row;
            bandCount = std::min(bandRows, srcH - row);
            reader.ReadWords(row, bandCount, band.data());
        }
        writer.AddRow(band.data() + static_cast<std::size_t>(row - bandTop) * width);
    }
}

} // namespace tqx
