#include "PictureCompare.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace tqx {

double PictureComparison::Psnr() const
{
    const double samples = 3.0 * double(textureWidth) * double(textureHeight);
    if (squaredError == 0 || samples == 0)
        return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 * samples / double(squaredError));
}

void PictureComparison::AddPixels(const std::uint8_t* texture, int textureBytes, const std::uint8_t* image,
                                  int imageBytes, std::size_t pixels)
{
    for (std::size_t i = 0; i < pixels; ++i) {
        const std::uint8_t* a = texture + i * std::size_t(textureBytes);
        const std::uint8_t* b = image + i * std::size_t(imageBytes);
        int largest = 0;
        for (int c = 0; c < 3; ++c) { // blue, green, red
            const int difference = std::abs(int(a[c]) - int(b[c]));
            largest = std::max(largest, difference);
            int& channel = largestChannelDifference[std::size_t(2 - c)];
            channel = std::max(channel, difference);
            squaredError += std::uint64_t(difference * difference);
        }
        if (largest != 0) {
            ++differingPixels;
            largestDifference = std::max(largestDifference, largest);
        }
    }
}

std::string PsnrText(const PictureComparison& c)
{
    if (c.squaredError == 0)
        return "PSNR infinite";
    char text[32];
    std::snprintf(text, sizeof text, "PSNR %.2f dB", c.Psnr());
    return text;
}

} // namespace tqx
