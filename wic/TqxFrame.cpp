#include "TqxFrame.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tqx {

namespace {

// Words read at a time: a few rows of a wide picture, many of a narrow one.
constexpr std::int64_t kWordsPerRead = 32768;

} // namespace

TqxFrame::TqxFrame(std::unique_ptr<ByteSource> source)
    : reader_(std::move(source)), alpha_(AlphaFieldOf(reader_.Channels())), converter_(reader_.Channels())
{
}

CopyResult TqxFrame::CopyPixels(const FrameRect* rect, std::uint32_t stride, std::uint32_t size, std::uint8_t* dst)
{
    const FrameRect whole{0, 0, Width(), Height()};
    const FrameRect r = rect ? *rect : whole;
    // 64-bit sums: X + Width cannot overflow.
    if (r.X < 0 || r.Y < 0 || r.Width < 0 || r.Height < 0 ||
        std::int64_t{r.X} + r.Width > Width() || std::int64_t{r.Y} + r.Height > Height())
        return CopyResult::BadRectangle;
    if (r.Width == 0 || r.Height == 0)
        return CopyResult::Done;

    const std::uint64_t bpp = BytesPerPixel();
    const std::uint64_t rowBytes = bpp * static_cast<std::uint64_t>(r.Width);
    if (stride < rowBytes)
        return CopyResult::BadStride;
    // At most 65535 rows of 2^32 bytes: well inside 64 bits.
    if (std::uint64_t{stride} * static_cast<std::uint64_t>(r.Height - 1) + rowBytes > size)
        return CopyResult::BufferTooSmall;
    if (!dst)
        return CopyResult::NoBuffer;

    const std::int64_t width = Width();
    const std::int32_t rowsPerRead = static_cast<std::int32_t>(std::max<std::int64_t>(1, kWordsPerRead / width));
    const std::int32_t chunkRows = std::min(rowsPerRead, r.Height);
    words_.resize(static_cast<std::size_t>(width * chunkRows));
    if (HasAlpha())
        bgr_.resize(static_cast<std::size_t>(r.Width) * 3);

    for (std::int32_t done = 0; done < r.Height;) {
        const std::int32_t rows = std::min(chunkRows, r.Height - done);
        reader_.ReadWords(r.Y + done, rows, words_.data());
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::uint16_t* words = words_.data() + static_cast<std::size_t>(width * i) + r.X;
            std::uint8_t* out = dst + std::uint64_t{stride} * static_cast<std::uint64_t>(done + i);
            if (!HasAlpha()) {
                converter_.ConvertRow(words, static_cast<std::size_t>(r.Width), out);
                continue;
            }
            converter_.ConvertRow(words, static_cast<std::size_t>(r.Width), bgr_.data());
            for (std::int32_t x = 0; x < r.Width; ++x) {
                std::memcpy(out + 4 * x, bgr_.data() + 3 * x, 3);
                out[4 * x + 3] = AlphaOf(words[x], alpha_);
            }
        }
        done += rows;
    }
    return CopyResult::Done;
}

} // namespace tqx
