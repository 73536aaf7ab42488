#include "TqxFrame.h"

#include <utility>

namespace tqx {

TqxFrame::TqxFrame(std::unique_ptr<ByteSource> source) : picture_(std::move(source)) {}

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

    const std::uint64_t rowBytes = std::uint64_t{BytesPerPixel()} * static_cast<std::uint64_t>(r.Width);
    if (stride < rowBytes)
        return CopyResult::BadStride;
    // At most 65535 rows of 2^32 bytes: well inside 64 bits.
    if (std::uint64_t{stride} * static_cast<std::uint64_t>(r.Height - 1) + rowBytes > size)
        return CopyResult::BufferTooSmall;
    if (!dst)
        return CopyResult::NoBuffer;

    picture_.ReadRect(r.X, r.Y, r.Width, r.Height, HasAlpha() ? ByteOrder::Bgra : ByteOrder::Bgr, dst,
                      std::ptrdiff_t{stride});
    return CopyResult::Done;
}

} // namespace tqx
