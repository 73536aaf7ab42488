#pragma once

// How a file is known to be a texture by its first bytes alone, written once. Programs that are not
// told what a file holds ask it: a file manager's type guess (the MIME type's magic,
// settings/data/tqxviewer-tqx.xml), WIC (the decoder's patterns), GIMP (its magic), gdk-pixbuf (the
// loader's signature) and Qt (the plugin's canRead). Each of those states the rule in its own
// language: the Qt plugin applies LooksLikeTexture itself, the WIC patterns, GIMP's magic and the
// gdk-pixbuf signature are made below from the same data, and the MIME magic from kSignatureShapes
// by settings/FreedesktopBackend (the installed XML is its text, as tests/settings checks).
// tests/desktop/SignatureTest runs every door, each read in its own language, on one table of files.
//
// The rule: the version word is 0 or 1; width and height are each at most kMaxDimension (their top
// 16 bits zero); the channel descriptor follows the header (version 1), version 0's flag when that
// is 0, or the flag and the extra block (Width * Height + 1024 bytes) when it is not; and its four
// counts are plausible (PlausibleChannels: each 0..16, some colour, one word in all).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Limits.h"
#include "TextureFormat.h"

namespace tqx {

// A test of the little-endian 32-bit word at Offset: (word & Mask) lies in Min..Max.
struct TWordTest {
    std::uint32_t Offset = 0;
    std::uint32_t Mask = 0xFFFFFFFF;
    std::uint32_t Min = 0;
    std::uint32_t Max = 0;
};

// One shape of texture file: the words of its head, and where its descriptor lies.
struct TSignatureShape {
    const char* Name;
    std::span<const TWordTest> Head;
    std::optional<std::uint32_t> DescriptorOffset; // none: after the extra block, at 16 + W * H + 1024
};

namespace signature {

inline constexpr std::uint32_t kWord = 0xFFFFFFFF;
// A side of at most kMaxDimension has its top 16 bits zero.
inline constexpr std::uint32_t kSideMask = ~std::uint32_t(kMaxDimension);
static_assert((std::uint64_t(kMaxDimension) & (std::uint64_t(kMaxDimension) + 1)) == 0,
              "the sides' limit must be a mask of low bits");
// A channel's count: at most the bits of a pixel word.
inline constexpr std::uint32_t kMaxCount = 8 * kBytesPerWord;

inline constexpr TWordTest kVersion1[] = {{0, kWord, 1, 1}, {4, kSideMask, 0, 0}, {8, kSideMask, 0, 0}};
inline constexpr TWordTest kVersion0[] = {
    {0, kWord, 0, 0}, {4, kSideMask, 0, 0}, {8, kSideMask, 0, 0}, {kHeaderSize, kWord, 0, 0}};
inline constexpr TWordTest kVersion0Extra[] = {
    {0, kWord, 0, 0}, {4, kSideMask, 0, 0}, {8, kSideMask, 0, 0}, {kHeaderSize, kWord, 1, kWord}};

} // namespace signature

inline constexpr TSignatureShape kSignatureShapes[] = {
    {"version 1", signature::kVersion1, std::uint32_t(kHeaderSize)},
    {"version 0", signature::kVersion0, std::uint32_t(kHeadSize)},
    {"version 0 with an extra block", signature::kVersion0Extra, std::nullopt},
};

// Where the descriptor of the file starting with `head` lies, when those bytes (kHeadSize are
// enough for every file; fewer do for version 1) fit one of the shapes.
std::optional<std::uint64_t> SignatureDescriptorOffset(const std::uint8_t* head, std::size_t size);

// The rule on a file's head and the kChannelBitsSize bytes found at its descriptor offset.
bool LooksLikeTexture(const std::uint8_t* head, std::size_t size, const std::uint8_t* descriptor);

// The rule on a file's first `size` bytes, which must reach the end of the descriptor: 28 for
// version 1, 32 for version 0, and 16 + W * H + 1024 + 16 with an extra block (up to 4,294,970,353
// for 65535 x 65535). Fewer bytes are refused.
bool LooksLikeTexture(const std::uint8_t* bytes, std::size_t size);

// The rule at fixed offsets, the most a pattern language can state: alternatives, each the words of
// a shape's head and, where its descriptor lies at a fixed offset, its four counts, each
// 0..kMaxCount with one of the colour counts at least 1. What no such language states: the counts'
// sum and the descriptor after an extra block.
std::vector<std::vector<TWordTest>> SignatureAlternatives();

// The alternatives as bytes under a mask from offset 0, as WIC's patterns hold them: a file matches
// when (byte & Mask[i]) == Pattern[i] for each i. What a mask cannot hold is widened to the nearest
// it can: a count of 0..16 to 0..31, one of 1..16 to five patterns of 1..31, one for each bit; and
// narrowed where widening would take any word: a flag that is not 0 to the 1 that writers write.
struct TBytePattern {
    std::vector<std::uint8_t> Pattern;
    std::vector<std::uint8_t> Mask;
};
std::vector<TBytePattern> SignatureBytePatterns();

// The alternatives as GIMP's magic: "offset,type,value" triples, comma-separated, GIMP reading each
// "long" big-endian; an "&" after an offset ands the test with the next. Counts are tested a byte
// at a time ("<17"), so only the sum and the extra block's descriptor are beyond it.
std::string GimpMagic();

// The alternatives as gdk-pixbuf's signature: a prefix and a mask of the same length, the mask
// saying of each byte ' ' (the prefix's byte), 'z' (zero), 'n' (not zero) or 'x' (anything). A
// count's low byte can only be told not to be zero, and a flag that is not 0 is narrowed to 1.
struct TPixbufPattern {
    std::string Prefix;
    std::string Mask;
    int Relevance = 0;
};
std::vector<TPixbufPattern> PixbufPatterns();

} // namespace tqx
