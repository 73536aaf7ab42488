#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "TextureFormat.h"

namespace tqx {

namespace detail {
enum class Kernel : int; // ConvertKernels.h
}

// Turns 16-bit pixel words into blue-green-red bytes. The shifts and masks are worked out once, in
// the constructor, from the file's channel counts, together with the fastest loop the processor can
// run for them.
class PixelConverter {
public:
    explicit PixelConverter(const TChannelBits& bits);

    // Converts `count` words into 3 * `count` bytes at `dst`.
    void ConvertRow(const std::uint16_t* words, std::size_t count, std::uint8_t* dst) const;

    // One word, for tests and inspection: {blue, green, red}.
    void ConvertPixel(std::uint16_t word, std::uint8_t out[3]) const;

    int BlueShift() const { return blueShift_; }
    int GreenShift() const { return greenShift_; }
    int RedShift() const { return redShift_; }
    std::uint8_t GreenMask() const { return greenMask_; }
    std::uint8_t RedMask() const { return redMask_; }
    // The loop ConvertRow uses.
    detail::Kernel KernelInUse() const { return kernel_; }

private:
    int blueShift_;
    int greenShift_;
    int redShift_;
    std::uint8_t greenMask_;
    std::uint8_t redMask_;
    detail::Kernel kernel_;
};

// The byte with its n highest bits set (n = 5 gives 0xF8); n outside 0..8 is clamped to that range.
std::uint8_t TopMask(std::int32_t n);

// "16-bit (R-G-B-A)" from the counts as stored, e.g. "16-bit (5-6-5-0)".
std::string DescribeChannels(const TChannelBits& bits);

} // namespace tqx
