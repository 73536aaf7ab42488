#pragma once

#include <cstddef>
#include <cstdint>

#include "EncodeKernels.h"
#include "TextureFormat.h"

namespace tqx {

// Packs 8-bit channels into pixel words; each channel keeps its top bits, the inverse of the
// decoder's rule, so decoding and encoding again gives the same words.
class PixelEncoder {
public:
    explicit PixelEncoder(const TChannelBits& bits); // bits as accepted by ParseLayout

    std::uint16_t Encode(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha) const
    {
        return static_cast<std::uint16_t>((blue >> blueDrop_) | (green >> greenDrop_) << greenAt_ |
                                          (red >> redDrop_) << redAt_ | (alpha >> alphaDrop_) << alphaAt_);
    }
    // `count` pixels of `bytesPerPixel` bytes each (3: blue-green-red, opaque; 4: blue-green-red-alpha).
    void EncodeRow(const std::uint8_t* src, std::size_t count, int bytesPerPixel, std::uint16_t* dst) const;

private:
    unsigned blueDrop_, greenDrop_, redDrop_, alphaDrop_;
    unsigned greenAt_, redAt_, alphaAt_;
    detail::EncodeFields bgr_;
    detail::EncodeBgrLoop bgrLoop_; // the fastest loop the processor runs
};

} // namespace tqx
