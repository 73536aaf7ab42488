#include "ScaledRows.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "FileError.h"

namespace tqx {

namespace {

// The most a band of rows read in one call holds: a few hundred rows of a small texture, one row of
// a very wide one.
constexpr std::size_t kBandBytes = 256 * 1024;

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

// Rows of 8-bit values a 16-bit sum holds: 257 * 255 = 65535.
constexpr std::int32_t kRowsIn16Bits = 257;

} // namespace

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
    alpha_.resize(width);
    // AlphaOf of every value the field can hold, so that the pixel loops need no division.
    alphaOfValue_.resize(std::size_t(1) << field_.Bits);
    for (std::size_t v = 0; v < alphaOfValue_.size(); ++v)
        alphaOfValue_[v] = AlphaOf(static_cast<std::uint16_t>(v << field_.Shift), field_);
    if (!full_) {
        // Output column x takes source columns [x * srcW / outW, (x + 1) * srcW / outW), as output
        // rows take source rows.
        const auto outW = static_cast<std::uint64_t>(size.Width);
        boxStart_.resize(static_cast<std::size_t>(size.Width) + 1);
        boxPlain_.resize(3 * static_cast<std::size_t>(size.Width));
        for (std::size_t x = 0; x <= static_cast<std::size_t>(size.Width); ++x)
            boxStart_[x] = static_cast<std::uint32_t>(std::uint64_t(x) * width / outW);
        fields_ = field_.Bits == 0 && SplitFields();
        fieldSums_ = detail::BestFieldSumKernel();
        columnPlain16_.assign(width * 3, 0);
        columnPlain_.assign(width * 3, 0);
        if (field_.Bits > 0) {
            columnWeighted_.assign(width * 3, 0);
            columnAlpha_.assign(width, 0);
        }
        bottom_ = static_cast<std::int32_t>(std::int64_t(source.Height) / size.Height);
    }
}

std::int32_t ScaledRowWriter::NextRow() const
{
    return next_ < source_.Height ? next_ : -1;
}

void ScaledRowWriter::AddRow(const std::uint16_t* words)
{
    if (next_ >= source_.Height)
        return;
    const auto width = static_cast<std::size_t>(source_.Width);
    if (full_)
        converter_.ConvertRow(words, width, bgr_.data());
    if (field_.Bits > 0) {
        if (!alphaSeen_)
            alphaSeen_ = AnyAlphaBits(words, width, field_);
        const unsigned fieldMask = static_cast<unsigned>(alphaOfValue_.size() - 1);
        for (std::size_t x = 0; x < width; ++x)
            alpha_[x] = alphaOfValue_[(unsigned(words[x]) >> field_.Shift) & fieldMask];
    }
    ++next_;

    if (full_) {
        const std::size_t pixelBytes = BytesPerPixel(order_);
        const std::uint8_t* bgr = bgr_.data();
        std::uint8_t* out = dst_ + row_ * stride_;
        const bool alpha = field_.Bits > 0;
        for (std::size_t x = 0; x < width; ++x, out += pixelBytes)
            Store(out, order_, bgr[3 * x], bgr[3 * x + 1], bgr[3 * x + 2], alpha ? alpha_[x] : std::uint8_t(0xFF));
        ++row_;
    } else {
        AddToColumns(words);
        if (next_ == bottom_)
            FinishOutputRow();
    }
    if (next_ == source_.Height && field_.Bits > 0 && !alphaSeen_)
        MakeOpaque();
}

void ScaledRowWriter::MakeOpaque()
{
    if (BytesPerPixel(order_) != 4)
        return;
    for (std::int32_t y = 0; y < size_.Height; ++y) {
        std::uint8_t* alpha = dst_ + y * stride_ + 3; // the last byte of each pixel, in either order
        for (std::int32_t x = 0; x < size_.Width; ++x)
            alpha[4 * x] = 0xFF;
    }
}

bool ScaledRowWriter::SplitFields()
{
    // Each channel's bits, from the words of one bit each.
    for (int c = 0; c < 3; ++c) {
        Field& f = field3_[c];
        int first = -1, last = -1;
        for (int b = 0; b < 16; ++b) {
            std::uint8_t bgr[3];
            converter_.ConvertPixel(static_cast<std::uint16_t>(1u << b), bgr);
            if (bgr[c] == 0)
                continue;
            if (first < 0)
                first = b;
            else if (b != last + 1)
                return false;
            last = b;
        }
        if (first < 0) {
            f = {0, 0, 0};
            continue;
        }
        std::uint8_t bgr[3];
        converter_.ConvertPixel(static_cast<std::uint16_t>(1u << first), bgr);
        if ((bgr[c] & (bgr[c] - 1)) != 0 || last - first >= 8)
            return false;
        f.lo = unsigned(first);
        f.mask = (1u << (last - first + 1)) - 1;
        f.up = unsigned(std::countr_zero(unsigned(bgr[c])));
    }
    // The rule checked against the converter for every word, 256 at a time.
    std::uint16_t words[256];
    std::uint8_t bgr[3 * 256];
    for (unsigned high = 0; high < 256; ++high) {
        for (unsigned low = 0; low < 256; ++low)
            words[low] = static_cast<std::uint16_t>(high << 8 | low);
        converter_.ConvertRow(words, 256, bgr);
        for (unsigned i = 0; i < 256; ++i)
            for (int c = 0; c < 3; ++c) {
                const Field& f = field3_[c];
                if (bgr[3 * i + unsigned(c)] != ((unsigned(words[i]) >> f.lo & f.mask) << f.up))
                    return false;
            }
    }
    return true;
}

void ScaledRowWriter::AddToColumns(const std::uint16_t* words)
{
    const std::size_t width = static_cast<std::size_t>(source_.Width);
    if (fields_) {
        const detail::FieldShift shifts[3] = {{field3_[0].lo, field3_[0].mask}, {field3_[1].lo, field3_[1].mask},
                                              {field3_[2].lo, field3_[2].mask}};
        detail::AddFieldsWith(fieldSums_, shifts, words, width,
                              columnPlain16_.data());
        if (++rows16_ == kRowsIn16Bits)
            MovePlainSums();
        return;
    }
    converter_.ConvertRow(words, width, bgr_.data());
    const std::uint8_t* bgr = bgr_.data();
    std::uint16_t* plain = columnPlain16_.data();
    // Plain loops over whole rows, which the compiler turns into vector code.
    for (std::size_t i = 0; i < 3 * width; ++i)
        plain[i] = static_cast<std::uint16_t>(plain[i] + bgr[i]);
    if (++rows16_ == kRowsIn16Bits)
        MovePlainSums();
    if (field_.Bits == 0)
        return;
    std::uint32_t* weighted = columnWeighted_.data();
    std::uint32_t* alphaSum = columnAlpha_.data();
    const std::uint8_t* alpha = alpha_.data();
    for (std::size_t x = 0; x < width; ++x) {
        const std::uint32_t a = alpha[x];
        weighted[3 * x] += bgr[3 * x] * a;
        weighted[3 * x + 1] += bgr[3 * x + 1] * a;
        weighted[3 * x + 2] += bgr[3 * x + 2] * a;
        alphaSum[x] += a;
    }
}

void ScaledRowWriter::MovePlainSums()
{
    if (fields_) {
        const std::size_t width = static_cast<std::size_t>(source_.Width);
        for (std::size_t c = 0; c < 3; ++c) {
            std::uint16_t* plane = columnPlain16_.data() + c * width;
            const unsigned up = field3_[c].up;
            std::uint32_t* sums = columnPlain_.data() + c * width;
            for (std::size_t x = 0; x < width; ++x)
                sums[x] += std::uint32_t(plane[x]) << up;
            std::fill_n(plane, width, std::uint16_t(0));
        }
        rows16_ = 0;
        moved_ = true;
        return;
    }
    for (std::size_t i = 0; i < columnPlain_.size(); ++i) {
        columnPlain_[i] += columnPlain16_[i];
        columnPlain16_[i] = 0;
    }
    rows16_ = 0;
    moved_ = true;
}

void ScaledRowWriter::FinishOutputRow()
{
    // A box of at most kRowsIn16Bits rows has its plain sums in 16 bits still: they are folded into
    // boxes from there, the fields moved up once per box, not once per column.
    const bool direct = !moved_;
    if (!direct && rows16_ > 0)
        MovePlainSums();
    const bool alpha = field_.Bits > 0;
    const std::size_t pixelBytes = BytesPerPixel(order_);
    const auto top = static_cast<std::int32_t>(std::int64_t(row_) * source_.Height / size_.Height);
    const auto rows = static_cast<std::uint64_t>(bottom_ - top);
    const auto width = static_cast<std::size_t>(source_.Width);
    const std::size_t boxes = boxStart_.size() - 1;
    std::uint64_t* boxPlain = boxPlain_.data(); // the plain sums of each box, 3 a box
    if (fields_) {
        // Each plane on its own, a box's columns side by side.
        for (std::size_t i = 0; i < 3; ++i) {
            const std::uint16_t* plane16 = columnPlain16_.data() + i * width;
            const std::uint32_t* plane = columnPlain_.data() + i * width;
            for (std::size_t x = 0; x < boxes; ++x) {
                const std::size_t first = boxStart_[x], end = boxStart_[x + 1];
                if (direct) {
                    // At most 65535 columns of at most 65535: 32 bits hold it.
                    std::uint32_t sum = 0;
                    for (std::size_t c = first; c < end; ++c)
                        sum += plane16[c];
                    boxPlain[3 * x + i] = std::uint64_t(sum) << field3_[i].up;
                } else {
                    std::uint64_t sum = 0;
                    for (std::size_t c = first; c < end; ++c)
                        sum += plane[c];
                    boxPlain[3 * x + i] = sum;
                }
            }
        }
    } else {
        for (std::size_t x = 0; x < boxes; ++x) {
            std::uint64_t sum[3] = {0, 0, 0};
            for (std::size_t c = boxStart_[x]; c < boxStart_[x + 1]; ++c)
                for (std::size_t i = 0; i < 3; ++i)
                    sum[i] += direct ? columnPlain16_[3 * c + i] : columnPlain_[3 * c + i];
            for (std::size_t i = 0; i < 3; ++i)
                boxPlain[3 * x + i] = sum[i];
        }
    }
    std::uint8_t* out = dst_ + row_ * stride_;
    for (std::size_t x = 0; x < boxes; ++x, out += pixelBytes) {
        const std::uint64_t* plain = boxPlain + 3 * x;
        std::uint64_t weighted[3] = {0, 0, 0}, alphaSum = 0;
        const std::size_t first = boxStart_[x], end = boxStart_[x + 1];
        if (alpha) {
            for (std::size_t c = first; c < end; ++c) {
                for (int i = 0; i < 3; ++i)
                    weighted[i] += columnWeighted_[3 * c + std::size_t(i)];
                alphaSum += columnAlpha_[c];
            }
        }
        const std::uint64_t count = rows * (end - first);
        std::uint8_t colour[3];
        for (int i = 0; i < 3; ++i)
            colour[i] = !alpha || alphaSum == 0 ? Mean(plain[i], count) : Mean(weighted[i], alphaSum);
        Store(out, order_, colour[0], colour[1], colour[2], alpha ? Mean(alphaSum, count) : std::uint8_t(0xFF));
    }
    if (direct) {
        std::fill(columnPlain16_.begin(), columnPlain16_.end(), std::uint16_t(0));
        rows16_ = 0;
    } else {
        std::fill(columnPlain_.begin(), columnPlain_.end(), 0);
    }
    moved_ = false;
    std::fill(columnWeighted_.begin(), columnWeighted_.end(), 0);
    std::fill(columnAlpha_.begin(), columnAlpha_.end(), 0);
    ++row_;
    bottom_ = static_cast<std::int32_t>(std::int64_t(row_ + 1) * source_.Height / size_.Height);
}

bool ReadScaledRows(TextureReader& reader, PictureSize size, ByteOrder order, std::uint8_t* dst,
                    std::ptrdiff_t stride)
{
    const std::int32_t srcW = reader.Width();
    const std::int32_t srcH = reader.Height();
    ScaledRowWriter writer({srcW, srcH}, reader.Channels(), size, order, dst, stride);
    const auto width = static_cast<std::size_t>(srcW);
    const auto bandRows =
        static_cast<std::int32_t>(std::clamp<std::size_t>(kBandBytes / (2 * width), 1, std::size_t(srcH)));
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
    return writer.CarriesAlpha();
}

} // namespace tqx
