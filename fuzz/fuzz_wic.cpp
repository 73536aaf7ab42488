// Fuzz target: the WIC decoder's read path without COM (TqxFrame, as the DLL's frame calls it): the
// texture opened from a source that knows its size, as an IStream does, the whole frame copied, a
// buffer a byte short refused, and a rectangle chosen by the input copied at an odd stride, which
// must equal that part of the whole. The first four bytes choose the rectangle; the rest is the
// file. Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "ByteSource.h"
#include "FileError.h"
#include "TqxFrame.h"

namespace {

class MemorySource final : public tqx::ByteSource {
public:
    MemorySource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    std::optional<std::uint64_t> KnownSize() const override { return size_; }
    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override
    {
        if (offset > size_ || count > size_ - offset)
            throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        std::memcpy(dst, data_ + offset, count);
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
};

// A side's start and length inside 0..side from two bytes of the input.
void Span(std::uint8_t a, std::uint8_t b, std::int32_t side, std::int32_t& start, std::int32_t& length)
{
    start = side == 0 ? 0 : static_cast<std::int32_t>(std::int64_t{side} * a / 256);
    length = static_cast<std::int32_t>(std::int64_t{side - start} * b / 255);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 4)
        return 0;
    const std::uint8_t* choice = data;
    data += 4;
    size -= 4;
    try {
        tqx::TqxFrame frame(std::make_unique<MemorySource>(data, size));
        const auto width = static_cast<std::uint64_t>(frame.Width());
        const auto height = static_cast<std::uint64_t>(frame.Height());
        const std::uint64_t bpp = frame.BytesPerPixel();
        // The texture's length has been checked: 2 bytes a pixel in the file, at most 4 out.
        if (width * height * bpp > 2 * std::uint64_t{size})
            __builtin_trap();
        const auto stride = static_cast<std::uint32_t>(width * bpp);
        std::vector<std::uint8_t> whole(width * height * bpp);
        if (frame.CopyPixels(nullptr, stride, static_cast<std::uint32_t>(whole.size()), whole.data()) !=
            tqx::CopyResult::Done)
            __builtin_trap();
        if (!whole.empty() &&
            frame.CopyPixels(nullptr, stride, static_cast<std::uint32_t>(whole.size() - 1), whole.data()) !=
                tqx::CopyResult::BufferTooSmall)
            __builtin_trap();

        tqx::FrameRect rect;
        Span(choice[0], choice[1], frame.Width(), rect.X, rect.Width);
        Span(choice[2], choice[3], frame.Height(), rect.Y, rect.Height);
        const auto rowBytes = static_cast<std::uint32_t>(bpp * static_cast<std::uint64_t>(rect.Width));
        const std::uint32_t partStride = rowBytes + (choice[0] & 7u);
        std::vector<std::uint8_t> part(std::size_t{partStride} * static_cast<std::size_t>(rect.Height));
        if (frame.CopyPixels(&rect, partStride, static_cast<std::uint32_t>(part.size()), part.data()) !=
            tqx::CopyResult::Done)
            __builtin_trap();
        for (std::int32_t y = 0; y < rect.Height && rect.Width > 0; ++y) {
            const std::uint8_t* want = whole.data() + (static_cast<std::uint64_t>(rect.Y + y) * width +
                                                       static_cast<std::uint64_t>(rect.X)) * bpp;
            if (std::memcmp(part.data() + std::size_t{partStride} * static_cast<std::size_t>(y), want, rowBytes) != 0)
                __builtin_trap();
        }
        // A rectangle one past the right edge is refused before anything is read.
        tqx::FrameRect past = rect;
        past.X = frame.Width() - rect.Width + 1;
        if (frame.CopyPixels(&past, partStride, static_cast<std::uint32_t>(part.size()), part.data()) !=
            tqx::CopyResult::BadRectangle)
            __builtin_trap();
    } catch (const tqx::FileError&) {
    }
    return 0;
}
