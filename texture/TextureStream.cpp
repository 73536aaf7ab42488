#include "TextureStream.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "FileError.h"
#include "Limits.h"
#include "TextureWords.h"

namespace tqx {

namespace {

// Copies what falls in [at, at + length) of the stream from the piece of `size` bytes at `start`.
void Keep(std::uint64_t start, const std::uint8_t* data, std::uint64_t size, std::uint8_t* into, std::uint64_t at,
          std::uint64_t length)
{
    const std::uint64_t from = std::max(start, at);
    const std::uint64_t to = std::min(start + size, at + length);
    if (from < to)
        std::memcpy(into + (from - at), data + (from - start), static_cast<std::size_t>(to - from));
}

} // namespace

void TextureStream::Append(const std::uint8_t* data, std::size_t count)
{
    if (failure_)
        std::rethrow_exception(failure_);
    try {
        const std::uint64_t start = received_;
        received_ += count;
        Keep(start, data, count, headBytes_.data(), 0, kHeadSize);
        if (!head_ && received_ >= kHeadSize) {
            head_ = ParseTextureHead(headBytes_.data(), kHeadSize);
            // Version 1's descriptor starts inside the head's bytes.
            Keep(0, headBytes_.data(), kHeadSize, descriptor_.data(), head_->DescriptorOffset, kChannelBitsSize);
        }
        if (!head_)
            return;
        Keep(start, data, count, descriptor_.data(), head_->DescriptorOffset, kChannelBitsSize);
        if (!started_ && received_ >= head_->PixelOffset)
            Start();
        // The pixel bytes of this piece, up to the texture's end.
        const std::uint64_t from = std::max(start, head_->PixelOffset);
        const std::uint64_t to = std::min(received_, head_->Length);
        if (writer_ && from < to) {
            const std::int32_t done = writer_->RowsDone();
            AddPixels(from - head_->PixelOffset, data + (from - start), to - from);
            const std::int32_t now = writer_->RowsDone();
            if (now > done) {
                const bool madeOpaque = opaqueByRule_ && writer_->NextRow() < 0 && !writer_->CarriesAlpha();
                picture_.Updated(madeOpaque ? RowBand{0, now} : RowBand{done, now - done});
            }
        }
        if (received_ > head_->Length + kTrailingBytes)
            throw FileError(ErrorCode::StreamRead, "More data follows the texture than any file has after it");
    } catch (...) {
        failure_ = std::current_exception();
        throw;
    }
}

void TextureStream::Finish()
{
    if (failure_)
        std::rethrow_exception(failure_);
    try {
        if (!head_) // shorter than a head: its checks in their order
            ParseTextureHead(headBytes_.data(), static_cast<std::size_t>(received_));
        if (!Whole())
            throw FileError(ErrorCode::StreamRead, kStreamReadError);
    } catch (...) {
        failure_ = std::current_exception();
        throw;
    }
}

std::uint64_t TextureStream::Missing() const
{
    if (!head_)
        return kHeadSize - received_;
    return received_ < head_->Length ? head_->Length - received_ : 0;
}

// The head and the descriptor are in: the size is settled and the picture made, to be filled as the
// rows come.
void TextureStream::Start()
{
    started_ = true;
    if (knownSize_ && head_->Length > *knownSize_)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    bits_ = ParseChannelBits(descriptor_.data());
    const PictureSize full{head_->Header.Width, head_->Header.Height};
    if (full.Width == 0 || full.Height == 0)
        throw NoPixelsError(full.Width, full.Height);
    PictureSize size = picture_.Wanted(full, bits_);
    if (size.Width == 0 || size.Height == 0)
        return;
    if (size.Width < 0 || size.Height < 0 || size.Width > full.Width || size.Height > full.Height)
        size = full;
    // The picture is made before its bytes come, and a stream's length is not known: a head that
    // claims more than a picture held whole may have is refused before anything is allocated for it.
    if (std::uint64_t(size.Width) * std::uint64_t(size.Height) > kMaxHeldPixels)
        throw PictureSizeError(size.Width, size.Height, " is too large for a picture held whole");
    try {
        row_.resize(std::size_t(full.Width));
        const PictureTarget target = picture_.Allocate(size, bits_);
        if (target.Dst == nullptr)
            throw NotEnoughMemoryError(size.Width, size.Height);
        writer_.emplace(full, bits_, size, target.Order, target.Dst, target.Stride);
        opaqueByRule_ = BytesPerPixel(target.Order) == 4 && HasAlpha(bits_);
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemoryError(size.Width, size.Height);
    }
    picture_.Prepared();
}

// Pixel bytes [at, at + count) of the pixel block, the bytes after those of the last call: each row
// is gathered and handed to the writer, which takes every row in order.
void TextureStream::AddPixels(std::uint64_t at, const std::uint8_t* data, std::uint64_t count)
{
    const std::uint64_t rowBytes = std::uint64_t(row_.size()) * kBytesPerWord;
    auto* rowBytesAt = reinterpret_cast<std::uint8_t*>(row_.data());
    while (count > 0) {
        const std::uint64_t inRow = at % rowBytes;
        const std::uint64_t n = std::min(count, rowBytes - inRow);
        std::memcpy(rowBytesAt + inRow, data, static_cast<std::size_t>(n));
        at += n;
        data += n;
        count -= n;
        if (inRow + n == rowBytes) {
            if constexpr (std::endian::native == std::endian::big) {
                for (std::uint16_t& w : row_)
                    w = static_cast<std::uint16_t>(w >> 8 | w << 8);
            }
            writer_->AddRow(row_.data());
        }
    }
}

} // namespace tqx
