#pragma once

// A texture whose bytes come in order, in pieces of any size (gdk-pixbuf's incremental loader, a
// pipe, a network reply), decoded as they pass into the picture ScaledRowWriter makes (ScaledRows.h):
// the texture's size, smaller, the alpha rule's alpha. The first bytes are kept until the head and
// the channel descriptor are in; then the caller is asked for the picture's memory at the size it
// wants, and each row is gathered and handed to the writer as its bytes pass. So no more than a
// row of the texture's bytes is ever held, and the picture is whole once the texture's bytes are
// in, whatever follows them.

#include <array>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

#include "ScaledRows.h"
#include "TextureFormat.h"

namespace tqx {

// The memory a picture's rows go into: row 0 at Dst, each following row Stride bytes further on,
// BytesPerPixel(Order) bytes a pixel. A null Dst says the memory could not be had.
struct PictureTarget {
    std::uint8_t* Dst = nullptr;
    std::ptrdiff_t Stride = 0;
    ByteOrder Order = ByteOrder::Rgba;
};

// Output rows [Top, Top + Count) of a picture, their bytes final.
struct RowBand {
    std::int32_t Top = 0;
    std::int32_t Count = 0;
};

// The side of a TextureStream's caller that receives the picture.
class StreamPicture {
public:
    virtual ~StreamPicture() = default;
    // The size wanted of the picture of a texture of size `full` (each side at least 1): a side of 0
    // wants no picture at all (the caller wants the size only); a negative side or a larger one than
    // the texture's gives the texture's own size (a caller that wants more scales that picture up).
    virtual PictureSize Wanted(PictureSize full, const TChannelBits& bits) = 0;
    // The memory of the picture at `size`, which the stream has settled (at most kMaxHeldPixels).
    // The rows that have not come yet keep whatever it holds when this returns.
    virtual PictureTarget Allocate(PictureSize size, const TChannelBits& bits) = 0;
    // The picture is made and its rows will now come.
    virtual void Prepared() {}
    // Rows of the picture just completed: each band as it is made, and the whole picture again when
    // the last row has made a texture whose alpha bits are all 0 opaque (ScaledRowWriter::AddRow).
    virtual void Updated(RowBand band) { (void)band; }
};

// Bytes after a texture are ignored, as the reader ignores them in a file. A stream that is pushed
// can only be stopped by failing, though, so one that goes on (a device, a FIFO) is refused once
// this much has followed the texture.
inline constexpr std::uint64_t kTrailingBytes = 1024 * 1024;

class TextureStream {
public:
    // `picture` must outlive the stream.
    explicit TextureStream(StreamPicture& picture) : picture_(picture) {}

    // The bytes the stream has, when that is known before they come (a regular file): a texture
    // longer than that is refused ("Stream read error") before its picture is made.
    void SetKnownSize(std::uint64_t size) { knownSize_ = size; }

    // The next `count` bytes of the stream. Once the head and the descriptor are in, the checks
    // before a picture come in this order, each a FileError: the head's own (ParseTextureHead), the
    // known size, a texture without pixels (NoPixelsError), then the size settled from Wanted and a
    // picture of more than kMaxHeldPixels refused ("Picture size W x H is too large for a picture
    // held whole") before Allocate is asked; memory not had is NotEnoughMemoryError. More than
    // kTrailingBytes after the texture is "More data follows the texture than any file has after it"
    // (StreamRead), thrown once the picture is complete. The first error, of Append or Finish, is
    // thrown again by every later call of either.
    void Append(const std::uint8_t* data, std::size_t count);
    // The stream has ended: throws its FileError unless it held the whole texture (a stream shorter
    // than a head gets the head's checks in their order, a longer one "Stream read error"). The
    // picture is then complete.
    void Finish();

    // The head, once its bytes are in (null before).
    const TTextureHead* Head() const { return head_ ? &*head_ : nullptr; }
    // Whether there is a picture being filled (Allocate has been asked and given memory).
    bool HasPicture() const { return writer_.has_value(); }
    // Output rows [0, RowsDone()) hold their final bytes (ScaledRowWriter::RowsDone).
    std::int32_t RowsDone() const { return writer_ ? writer_->RowsDone() : 0; }
    // Bytes still to come before the texture is whole, as far as they are known: the head's until
    // it is in, then those up to the texture's length; 0 once it is whole. A caller that pulls the
    // bytes asks for no more than this, so it never reads past the texture.
    std::uint64_t Missing() const;
    // Whether every byte of the texture is in.
    bool Whole() const { return started_ && received_ >= head_->Length; }

private:
    void Start();
    void AddPixels(std::uint64_t at, const std::uint8_t* data, std::uint64_t count);

    StreamPicture& picture_;
    std::uint64_t received_ = 0;
    std::optional<std::uint64_t> knownSize_;
    std::array<std::uint8_t, kHeadSize> headBytes_{};
    std::array<std::uint8_t, kChannelBitsSize> descriptor_{};
    std::optional<TTextureHead> head_;
    TChannelBits bits_;
    bool started_ = false;
    std::exception_ptr failure_;          // the first error, thrown again
    bool opaqueByRule_ = false;           // the picture's alpha channel is made 255 if no alpha bit is set
    std::optional<ScaledRowWriter> writer_;
    std::vector<std::uint16_t> row_;      // the row being gathered
};

} // namespace tqx
