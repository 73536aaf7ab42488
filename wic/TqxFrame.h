#pragma once

// The decoding half of the WIC decoder, free of COM so that it builds, and is fuzzed, anywhere: a
// texture opened from any ByteSource, and any rectangle of its picture (TexturePicture) copied into
// a caller's buffer as WIC's 24bppBGR pixels, or 32bppBGRA where the layout has alpha bits.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ByteSource.h"
#include "TexturePicture.h"

namespace tqx {

// A rectangle of the frame, as WIC's WICRect: left, top, width, height.
struct FrameRect {
    std::int32_t X = 0;
    std::int32_t Y = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// What a copy found wrong with the caller's request before anything was read.
enum class CopyResult {
    Done,
    BadRectangle,   // not inside the frame, or a negative side
    BadStride,      // rows closer together than a row of the rectangle
    BufferTooSmall, // the buffer ends before the rectangle's last byte
    NoBuffer,       // pixels wanted and no buffer to put them in
};

class TqxFrame {
public:
    // Opens and checks the texture as TexturePicture does (a texture without pixels is refused);
    // throws its FileError.
    explicit TqxFrame(std::unique_ptr<ByteSource> source);

    std::int32_t Width() const { return picture_.Width(); }
    std::int32_t Height() const { return picture_.Height(); }
    // 32bppBGRA when true, 24bppBGR otherwise.
    bool HasAlpha() const { return picture_.HasAlphaChannel(); }
    std::uint32_t BytesPerPixel() const { return HasAlpha() ? 4u : 3u; }

    // Copies `rect` (the whole frame when null) to `dst`: its top row first, each following row
    // `stride` bytes further on, BytesPerPixel() bytes a pixel, within `size` bytes. The request is
    // checked whole before a byte is read; only the rectangle's rows are read, a few at a time.
    // Throws FileError "Stream read error" when the source no longer holds them.
    CopyResult CopyPixels(const FrameRect* rect, std::uint32_t stride, std::uint32_t size, std::uint8_t* dst);

private:
    TexturePicture picture_;
};

} // namespace tqx
