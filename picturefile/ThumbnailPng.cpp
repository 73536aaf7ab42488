#include "ThumbnailPng.h"

#include <stdexcept>

#include "FileError.h"
#include "Limits.h"

// Only builds that read PNG files (TQX_HAVE_PNG) have zlib.
#ifdef TQX_HAVE_PNG

namespace tqx {

namespace {

// The PNG's bytes gathered in memory.
class MemorySink final : public ByteSink {
public:
    void Write(const void* data, std::size_t size) override
    {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Bytes.insert(Bytes.end(), bytes, bytes + size);
    }
    void Commit() override {}
    [[noreturn]] void Fail() override { throw std::logic_error("thumbnail PNG not complete"); }

    std::vector<std::uint8_t> Bytes;
};

} // namespace

std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t width, std::int32_t height, const std::uint8_t* topRow,
                                             std::ptrdiff_t stride, bool withAlpha, std::span<const PngText> texts)
{
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        throw std::invalid_argument("No PNG thumbnail of " + std::to_string(width) + " x " + std::to_string(height));
    MemorySink sink;
    // One thread: thumbnails are made by pools of workers already.
    PngEncoder encoder(sink, width, height, withAlpha ? PngSource::Rgba : PngSource::Rgbx, kDefaultPngLevel, texts, 1);
    encoder.AddRows(topRow, height, stride);
    encoder.Finish();
    return std::move(sink.Bytes);
}

} // namespace tqx

#else // no zlib

namespace tqx {

std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t, std::int32_t, const std::uint8_t*, std::ptrdiff_t, bool,
                                             std::span<const PngText>)
{
    throw FileError(ErrorCode::UnsupportedPicture, "PNG thumbnails are not made by this build (no zlib)");
}

} // namespace tqx

#endif // TQX_HAVE_PNG
