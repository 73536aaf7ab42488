#pragma once

// The stored words of a texture as the viewer shows them: one word at a time for the pixel
// inspector, and the top (alpha) bits of every word as a grey plane for the alpha views.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "TextureFormat.h"
#include "TextureLayout.h"
#include "TextureReader.h"

namespace tqx {

// Where a layout keeps alpha in its words: WordFields(bits)->Alpha, the AlphaBits bits just above
// the colour bits, as many of them as fit below bit 16; none (Bits 0) for a layout without fields.
// This is the one alpha rule: the viewer's alpha view and inspector, and every program handed a
// picture with alpha, follow it.
using AlphaField = TWordField;
AlphaField AlphaFieldOf(const TChannelBits& bits);

// Whether the layout's words carry alpha at all (AlphaFieldOf gives at least one bit).
inline bool HasAlpha(const TChannelBits& bits) { return AlphaFieldOf(bits).Bits > 0; }

// The value of `field` in `word` scaled to 0..255 (rounded: the largest value is 255, so a set
// single bit is opaque), or 255 when the field has no bits.
inline std::uint8_t AlphaOf(std::uint16_t word, AlphaField field)
{
    if (field.Bits <= 0)
        return 255;
    const unsigned max = (1u << field.Bits) - 1u;
    const unsigned value = FieldValue(word, field);
    return std::uint8_t((value * 255u + max / 2) / max);
}

// AlphaOf(word, AlphaFieldOf(bits)).
std::uint8_t AlphaOf(std::uint16_t word, const TChannelBits& bits);

// A texture whose layout has alpha bits but whose every pixel holds 0 there is taken as opaque by
// every program handed its picture (many older tools write 0 into bits they do not use, and an
// invisible picture helps nobody); the viewer's own alpha view and inspector still show the
// stored bits. AnyAlphaBits is that test over some of the words: whether one of the `count` words
// has a bit of `field` set (false for a field without bits).
bool AnyAlphaBits(const std::uint16_t* words, std::size_t count, AlphaField field);

// Whether the texture's picture carries alpha: its layout has alpha bits and some pixel's are not
// all 0 (AnyAlphaBits). Reads the words in small chunks from the first row on, up to the first
// such pixel (none for a layout without alpha). Throws FileError as TextureReader::ReadWords.
bool CarriesAlpha(TextureReader& reader);

// The stored word of pixel (x, y), read from the file. Throws std::out_of_range for a pixel outside
// the picture, and "Stream read error" (FileError) when the file no longer holds it.
std::uint16_t ReadStoredWord(TextureReader& reader, std::int32_t x, std::int32_t y);
// The same from the file at `path`, which is opened and checked as TextureReader does.
std::uint16_t ReadStoredWord(const std::filesystem::path& path, std::int32_t x, std::int32_t y);

// AlphaOf of every pixel, row by row: row 0 at `dst`, each following row `stride` bytes further on,
// Width bytes each. Reads the file in small chunks. Throws as TextureReader::ReadWords does.
void ReadAlphaPlane(TextureReader& reader, std::uint8_t* dst, std::ptrdiff_t stride);

} // namespace tqx
