/*
 * Diffuses quantisation error across a picture, one row per call. Pixels are visited in serpentine
 * order, and each of the four channels is quantised to its level. The level's top-bit byte is
 * written back, and the error is pushed into current_ (ahead on this row) and next_ (the next
 * row). The two buffers are then swapped. Rows must be fed top to bottom and in sequence, because
 * row_ parity and the carried error depend on earlier calls. A pad slot at each end absorbs the
 * shares that land outside the row.
 */
#include "Dither.h"

#include <algorithm>
#include <cstring>

namespace tqx {

// A negative width becomes zero, so DitherRow then changes no bytes.
Ditherer::Ditherer(std::int32_t width, const TChannelBits& bits)
    : width_(std::size_t(std::max(width, 0))),
      current_((width_ + 2) * 4), next_((width_ + 2) * 4)
{
    const std::int32_t counts[4] = {bits.BlueBits, bits.GreenBits, bits.RedBits, bits.AlphaBits};
    for (int c = 0; c < 4; ++c) {
        channels_[c].bits = counts[c];
        // For example, 5 bits give top 31 and drop 3.
        channels_[c].top = (1 << counts[c]) - 1;
        channels_[c].drop = 8 - counts[c];
        channels_[c].scaled = c == 3;
    }
}

void Ditherer::DitherRow(std::uint8_t* row)
{
    const bool leftToRight = row_ % 2 == 0;
    const std::ptrdiff_t step = leftToRight ? 1 : -1;
    std::fill(next_.begin(), next_.end(), 0);
    for (std::size_t i = 0; i < width_; ++i) {
        const std::size_t x = leftToRight ? i : width_ - 1 - i;
        const std::size_t slot = x + 1; // error slots are shifted by one
        std::uint8_t* p = row + 4 * x;
        for (int c = 0; c < 4; ++c) {
            const Channel& ch = channels_[c];
            // Channels of 0 or 8 bits, or counts outside 1..7, are left untouched.
            if (ch.bits <= 0 || ch.bits >= 8)
                continue;
            // The wanted value plus the error carried here, in 1/16 steps, kept within 0..255.
            const std::int32_t wanted =
                std::clamp<std::int32_t>(std::int32_t(p[c]) * 16 + current_[slot * 4 + std::size_t(c)], 0, 255 * 16);
            std::int32_t level, shown;
            if (ch.scaled) {
                // Rounds wanted * top / 4080. For example, 4-bit alpha at 128 gives wanted 2048,
                // level 8, shown 136 and error -128.
                level = (wanted * ch.top + 255 * 8) / (255 * 16);
                shown = (level * 255 + ch.top / 2) / ch.top;
            } else {
                // Rounds to a multiple of 16 << drop, capped at top. For example, 5 bits at 100
                // give wanted 1600, level 13, shown 104 and error -64.
                level = std::min<std::int32_t>((wanted + (8 << ch.drop)) / (16 << ch.drop), ch.top);
                shown = level << ch.drop;
            }
            const std::int32_t error = wanted - shown * 16;
            p[c] = static_cast<std::uint8_t>(level << ch.drop);
            const std::int32_t ahead = error * 7 / 16;
            const std::int32_t behindBelow = error * 3 / 16;
            const std::int32_t below = error * 5 / 16;
            // Takes the remainder, so the four shares always add up to the error despite
            // truncation.
            const std::int32_t aheadBelow = error - ahead - behindBelow - below;
            const auto at = [c](std::size_t s) { return s * 4 + std::size_t(c); };
            current_[at(std::size_t(std::ptrdiff_t(slot) + step))] += ahead;
            next_[at(std::size_t(std::ptrdiff_t(slot) - step))] += behindBelow;
            next_[at(slot)] += below;
            next_[at(std::size_t(std::ptrdiff_t(slot) + step))] += aheadBelow;
        }
    }
    // The filled next row becomes current, and the old current is cleared at the start of the next
    // call.
    std::swap(current_, next_);
    ++row_;
}

} // namespace tqx
