#pragma once

// How two pictures of the same size compare, pixel by pixel, in red, green and blue (alpha is not
// compared: the texture decoder shows none). tqxconv --check and the viewer's compare view add up
// the same figures from rows of 3-byte blue-green-red or 4-byte blue-green-red-alpha pixels.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tqx {

struct PictureComparison {
    std::int32_t textureWidth = 0, textureHeight = 0;
    std::int32_t imageWidth = 0, imageHeight = 0;
    std::uint64_t differingPixels = 0; // when the sizes agree
    int largestDifference = 0;         // of any one channel, 0..255
    std::array<int, 3> largestChannelDifference{}; // red, green, blue, 0..255 each
    std::uint64_t squaredError = 0;    // summed over every pixel's red, green and blue

    // Peak signal-to-noise ratio of red, green and blue, in dB: 10 log10(255^2 / mean squared
    // error); infinite for the same picture.
    double Psnr() const;

    bool SameSize() const { return textureWidth == imageWidth && textureHeight == imageHeight; }
    bool SamePicture() const { return SameSize() && differingPixels == 0; }

    // Adds `pixels` pixels of the texture's rows (`texture`, `textureBytes` 3 or 4 per pixel) and the
    // image's (`image`, `imageBytes` 3 or 4), both blue first.
    void AddPixels(const std::uint8_t* texture, int textureBytes, const std::uint8_t* image, int imageBytes,
                   std::size_t pixels);
};

// "PSNR 38.42 dB", or "PSNR infinite" for the same picture.
std::string PsnrText(const PictureComparison& c);

} // namespace tqx
