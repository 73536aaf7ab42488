// Dithering judged by what it is for: over 8 x 8 blocks of a smooth gradient the mean colour of
// the encoded picture, as the texture decodes, is closer to the source than without dithering,
// and colours a layout holds exactly come through unchanged.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "Dither.h"
#include "TextureWriter.h"

namespace {

// What the decoder shows for a channel byte that PixelEncoder packs into `bits` bits: a colour
// keeps its top bits, alpha is scaled to 0..255.
int Shown(std::uint8_t byte, int bits, bool alpha)
{
    if (bits == 0)
        return 255;
    if (!alpha)
        return byte >> (8 - bits) << (8 - bits);
    const int top = (1 << bits) - 1;
    return ((byte >> (8 - bits)) * 255 + top / 2) / top;
}

struct Picture {
    int width, height;
    std::vector<std::uint8_t> bgra;
};

// Blue, green and red ramps at different slopes, and alpha falling across the picture.
Picture Gradient(int width, int height)
{
    Picture p{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* q = &p.bgra[(std::size_t(y) * width + x) * 4];
            q[0] = std::uint8_t(x * 255 / (width - 1));
            q[1] = std::uint8_t((x + y) * 255 / (width + height - 2));
            q[2] = std::uint8_t(40 + y * 120 / (height - 1));
            q[3] = std::uint8_t(255 - x * 200 / (width - 1));
        }
    return p;
}

// The distance between an 8 x 8 block's mean source value and its mean shown value, averaged over
// the blocks and the channels with bits. (Not the largest: colour values above the top level,
// 240 in 4 bits, cannot be shown, dithered or not.)
double BlockError(const Picture& source, const std::vector<std::uint8_t>& encoded, const int bits[4])
{
    double total = 0;
    int blocks = 0;
    for (int by = 0; by < source.height; by += 8)
        for (int bx = 0; bx < source.width; bx += 8)
            for (int c = 0; c < 4; ++c) {
                if (bits[c] == 0)
                    continue;
                double wanted = 0, shown = 0;
                for (int y = by; y < by + 8; ++y)
                    for (int x = bx; x < bx + 8; ++x) {
                        const std::size_t i = (std::size_t(y) * source.width + x) * 4 + c;
                        wanted += source.bgra[i];
                        shown += Shown(encoded[i], bits[c], c == 3);
                    }
                total += std::abs(wanted - shown) / 64;
                ++blocks;
            }
    return total / blocks;
}

std::vector<std::uint8_t> Dithered(const Picture& p, const tqx::TChannelBits& layout)
{
    std::vector<std::uint8_t> out = p.bgra;
    tqx::Ditherer ditherer(p.width, layout);
    for (int y = 0; y < p.height; ++y)
        ditherer.DitherRow(out.data() + std::size_t(y) * p.width * 4);
    return out;
}

TEST(Dither, BlockMeansOfAGradientComeCloserToTheSource)
{
    const Picture source = Gradient(64, 48);
    for (const tqx::TChannelBits layout : {tqx::TChannelBits{4, 4, 4, 4}, tqx::TChannelBits{5, 5, 5, 1},
                                           tqx::TChannelBits{5, 6, 5, 0}}) {
        SCOPED_TRACE(layout.RedBits * 1000 + layout.GreenBits * 100 + layout.BlueBits * 10 + layout.AlphaBits);
        const int bits[4] = {layout.BlueBits, layout.GreenBits, layout.RedBits, layout.AlphaBits};
        const double plain = BlockError(source, source.bgra, bits);
        const std::vector<std::uint8_t> dithered = Dithered(source, layout);
        const double spread = BlockError(source, dithered, bits);
        EXPECT_LT(spread, plain);
        EXPECT_LT(spread, plain / 5) << plain; // measured: about 1/20
        EXPECT_EQ(Dithered(source, layout), dithered); // deterministic
    }
}

TEST(Dither, ExactlyRepresentableColoursAreUnchanged)
{
    // Every 4-bit level as the decoder shows it: v << 4 in colour, v * 17 in alpha.
    Picture p{16, 16, std::vector<std::uint8_t>(16 * 16 * 4)};
    for (std::size_t i = 0; i < p.bgra.size(); ++i) {
        const unsigned level = (i * 7 + i / 64) % 16;
        p.bgra[i] = std::uint8_t(i % 4 == 3 ? level * 17 : level << 4);
    }
    const tqx::TChannelBits layout{4, 4, 4, 4};
    const std::vector<std::uint8_t> dithered = Dithered(p, layout);
    const tqx::PixelEncoder encoder(layout);
    std::vector<std::uint16_t> plainWords(256), ditheredWords(256);
    encoder.EncodeRow(p.bgra.data(), 256, 4, plainWords.data());
    encoder.EncodeRow(dithered.data(), 256, 4, ditheredWords.data());
    EXPECT_EQ(ditheredWords, plainWords);
}

} // namespace
