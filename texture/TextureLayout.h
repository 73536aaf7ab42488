#pragma once

// Channel layouts as people write them ("5-6-5-0") and as the words hold them: the one place that
// says where each channel of a layout lies in a 16-bit word.

#include <cstdint>
#include <optional>
#include <string>

#include "TextureFormat.h"

namespace tqx {

// "R-G-B-A" as in the layout description, e.g. "5-6-5-0". Accepts only layouts that decode exactly:
// every count 0..8, the four adding up to 16, GreenBits + BlueBits >= 8 and the colour counts at
// least 8. Throws FileError naming the text otherwise.
TChannelBits ParseLayout(const std::string& text);

// The counts as stored, "R-G-B-A" ("5-6-5-0"): the inverse of ParseLayout for every layout it
// accepts, and the text of any other layout a file states.
std::string LayoutText(const TChannelBits& bits);

// One channel's bits in a word: (word >> Shift) & ((1 << Bits) - 1).
struct TWordField {
    int Shift = 0;
    int Bits = 0; // 0..16; 0 for a channel without bits
    bool operator==(const TWordField&) const = default;
};

struct TWordFields {
    TWordField Blue, Green, Red, Alpha;
    bool operator==(const TWordFields&) const = default;
};

// Where each channel of a layout lies in its words, packed from bit 0 upward: blue, green, red,
// then as many of the AlphaBits top bits as fit below bit 16. None when a count lies outside 0..16
// or when the colour alone needs more than 16 bits: such a layout has no fields a word can hold.
std::optional<TWordFields> WordFields(const TChannelBits& bits);

// The value of `field` in `word`.
inline unsigned FieldValue(std::uint16_t word, TWordField field)
{
    return field.Bits <= 0 ? 0u : (unsigned(word) >> field.Shift) & ((1u << field.Bits) - 1u);
}

// Counts that a texture of some real program could have: each 0..16, together at most one 16-bit
// word, with at least one colour bit. For recognising a texture by its contents alone (the rule of
// TextureSignature.h), where runs of zero bytes start many other files; a file known to be a
// texture is read whatever its counts.
bool PlausibleChannels(const TChannelBits& bits);

} // namespace tqx
