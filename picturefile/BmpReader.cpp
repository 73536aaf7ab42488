#include "BmpReader.h"

#include <algorithm>
#include <bit>
#include <string>

#include "TextureError.h"
#include "TextureFormat.h"
#include "TextureReader.h"

namespace tqx {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitfields = 3;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::uint64_t kFileHeaderSize = 14;

constexpr const char* kNotValid = "Bitmap image is not valid";

// The bit position of the byte a mask selects, or -1 if it is not exactly one whole byte.
int ByteShift(std::uint32_t mask)
{
    for (int shift = 0; shift < 32; shift += 8)
        if (mask == std::uint32_t{0xFF} << shift)
            return shift;
    return -1;
}

} // namespace

BmpReader::BmpReader(const std::filesystem::path& path) : file_(path)
{
    std::uint8_t probe[kBmpProbeSize];
    const auto probeSize = static_cast<std::size_t>(std::min<std::uint64_t>(file_.Size(), kBmpProbeSize));
    file_.ReadAt(0, probe, probeSize);
    if (!ParseBmpInfo(probe, probeSize, info_))
        throw TextureError(ErrorCode::InvalidPicture, kNotValid);

    if (info_.BitCount != 24 && info_.BitCount != 32) {
        std::string format = BmpPixelFormatText(info_);
        if (format.empty())
            format = std::to_string(info_.BitCount) + "-bit";
        throw TextureError(ErrorCode::UnsupportedPicture, "Bitmap image is " + format +
                           "; only 24-bit and 32-bit bitmaps can be encoded");
    }
    const bool bitfields = info_.Compression == kBiBitfields || info_.Compression == kBiAlphaBitfields;
    if (info_.Compression != kBiRgb && !(bitfields && info_.BitCount == 32))
        throw TextureError(ErrorCode::UnsupportedPicture, "Bitmap image is compressed; only uncompressed 24-bit and 32-bit "
                           "bitmaps can be encoded");
    CheckPictureSize(info_.Width, info_.Height);

    // The headers, and the masks that follow a 40-byte header, come before the pixel rows.
    std::uint64_t headersEnd = kFileHeaderSize + info_.HeaderSize;
    if (info_.HeaderSize == 40 && bitfields)
        headersEnd += info_.Compression == kBiAlphaBitfields ? 16 : 12;
    bytesPerPixel_ = info_.BitCount / 8;
    const std::uint64_t pixelBytes = std::uint64_t(info_.Width) * std::uint64_t(bytesPerPixel_);
    rowBytes_ = (pixelBytes + 3) & ~std::uint64_t{3};
    // Both sides are at most kMaxDimension, so this stays below 2^35.
    const std::uint64_t end = std::uint64_t(info_.PixelOffset) +
                              rowBytes_ * std::uint64_t(info_.Height - 1) + pixelBytes;
    if (info_.PixelOffset < headersEnd || end > file_.Size())
        throw TextureError(ErrorCode::InvalidPicture, kNotValid);

    if (bitfields) {
        blueShift_ = ByteShift(info_.BlueMask);
        greenShift_ = ByteShift(info_.GreenMask);
        redShift_ = ByteShift(info_.RedMask);
        alphaShift_ = info_.AlphaMask == 0 ? -1 : ByteShift(info_.AlphaMask);
        const std::uint32_t all = info_.BlueMask | info_.GreenMask | info_.RedMask | info_.AlphaMask;
        const bool distinct = std::popcount(all) == std::popcount(info_.BlueMask) +
                                                        std::popcount(info_.GreenMask) +
                                                        std::popcount(info_.RedMask) +
                                                        std::popcount(info_.AlphaMask);
        if (blueShift_ < 0 || greenShift_ < 0 || redShift_ < 0 ||
            (info_.AlphaMask != 0 && alphaShift_ < 0) || !distinct)
            throw TextureError(ErrorCode::UnsupportedPicture, "Bitmap image has channel masks that are not whole bytes; only 24-bit "
                               "and 32-bit bitmaps with one byte per channel can be encoded");
    }
    row_.resize(static_cast<std::size_t>(pixelBytes));
}

void BmpReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                         std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || rowCount > info_.Height - firstRow)
        throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    const auto width = static_cast<std::size_t>(info_.Width);
    for (std::int32_t i = 0; i < rowCount; ++i, dst += stride) {
        const std::int32_t y = firstRow + i;
        const std::int32_t fileRow = info_.TopDown ? y : info_.Height - 1 - y;
        file_.ReadAt(info_.PixelOffset + rowBytes_ * std::uint64_t(fileRow), row_.data(), row_.size());
        const std::uint8_t* src = row_.data();
        std::uint8_t* out = dst;
        if (bytesPerPixel_ == 3) {
            for (std::size_t x = 0; x < width; ++x, src += 3, out += 4) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
                out[3] = 0xFF;
            }
        } else {
            for (std::size_t x = 0; x < width; ++x, src += 4, out += 4) {
                const std::uint32_t v = std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 |
                                        std::uint32_t{src[2]} << 16 | std::uint32_t{src[3]} << 24;
                out[0] = static_cast<std::uint8_t>(v >> blueShift_);
                out[1] = static_cast<std::uint8_t>(v >> greenShift_);
                out[2] = static_cast<std::uint8_t>(v >> redShift_);
                out[3] = alphaShift_ < 0 ? std::uint8_t{0xFF} : static_cast<std::uint8_t>(v >> alphaShift_);
            }
        }
    }
}

} // namespace tqx
