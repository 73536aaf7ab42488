#pragma once

// The start of a PNG file: its signature and the IHDR chunk, read in one read and checked by one
// function that names each fault, so the reader that is picked for the file never reads them again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "Limits.h"

namespace tqx {

// The signature, the first chunk's length and type, IHDR's 13 bytes of data and its CRC.
inline constexpr std::size_t kPngHeadSize = 8 + 8 + 13 + 4;


inline std::uint32_t LoadBigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

// A chunk type as its four letters ("IHDR"), packed big-endian as the file stores it.
constexpr std::uint32_t PngChunkTag(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}

// A chunk type as text for messages, "?" for any byte that is not printable.
std::string PngChunkName(std::uint32_t tag);

// What the IHDR chunk says, as stored (nothing checked by ReadPngHeader but the chunk itself).
struct PngHeader {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint8_t depth = 0;
    std::uint8_t colour = 0;      // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::uint8_t compression = 0;
    std::uint8_t filter = 0;
    std::uint8_t interlace = 0;   // 0 none, 1 Adam7
    std::uint32_t firstTag = 0;   // the first chunk's type (IHDR in a valid file)
};

// Each fault of a PNG file's start, in the order they are looked for.
enum class PngHeaderFault {
    None,
    NotPng,           // shorter than the signature, or another signature
    Short,            // the file ends inside the first chunk
    BadChunkType,     // the first chunk's type is not four letters
    ChunkTooLarge,    // its length is not a 31-bit number
    MissingIhdr,      // the first chunk is another one
    BadIhdrLength,    // IHDR's data is not 13 bytes long
    BadIhdrCrc,
    // Found by CheckPngHeader:
    ZeroSize,
    SizeOverLimit,
    BadColourType,
    BadDepth,         // for the colour type
    BadCompression,
    BadFilter,
    BadInterlace,
};

// Reads the signature and the IHDR chunk from the first `size` bytes of a file (fewer than
// kPngHeadSize when the file is that short) into `header`; the first fault found, or None. The
// fields are filled from what is there, whatever the fault.
PngHeaderFault ReadPngHeader(const std::uint8_t* data, std::size_t size, PngHeader& header);

// The first fault of the IHDR fields that are read: each side from 1 to its limit, a colour type
// and its bit depth, the methods PNG defines. None if there is none.
PngHeaderFault CheckPngHeader(const PngHeader& header, std::uint32_t maxWidth, std::uint32_t maxHeight);

// Channels of a pixel of the colour type (1 to 4), for a header CheckPngHeader has passed.
int PngChannels(const PngHeader& header);

// Whether every chunk of the `size` bytes at `data`, from the one after the signature to IEND (or
// the end of the bytes), claims no more bytes than follow it. A reader that allocates a chunk by its
// stated length before reading it (libpng, inside other libraries' readers) is handed a file only
// once this holds, so that a few damaged bytes cannot make it ask for gigabytes.
bool PngChunksFit(const std::uint8_t* data, std::size_t size);

// Throws the fault's FileError (ErrorCode::InvalidPicture) "PNG image is not valid: <what>",
// the same texts as libpng's: "Not a PNG file", "the file ends too early", "IHDR: CRC error", ...
[[noreturn]] void ThrowPngHeaderFault(PngHeaderFault fault, const PngHeader& header);

} // namespace tqx
