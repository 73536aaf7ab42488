/*
 * Reads and checks the start of a PNG file: the signature, then the first chunk, which must be a
 * 13-byte IHDR with a matching CRC. ReadPngHeader fills a PngHeader from the raw bytes and checks
 * only the chunk's framing. CheckPngHeader then checks the field values against the caller's
 * limits and the colour-type and bit-depth rules. Either function's fault can be passed to
 * ThrowPngHeaderFault to raise a FileError. PngChunksFit separately walks every chunk's stated
 * length, so that no length can point past the bytes given.
 */
#include "PngHeader.h"

#include "Inflater.h"
#include "PngFile.h"
#include "FileError.h"

// Only builds that read PNG files (TQX_HAVE_PNG) have the CRC.
#ifdef TQX_HAVE_PNG

namespace tqx {

namespace {

constexpr std::uint32_t kIHDR = PngChunkTag("IHDR");
// Chunk lengths are 31-bit numbers.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;

bool IsLetter(std::uint8_t c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

} // namespace

std::string PngChunkName(std::uint32_t tag)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
        // Bytes come out from the high byte down, so the tag of "IHDR" gives the text "IHDR"; any
        // unprintable byte becomes '?'.
        text[std::size_t(i)] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

PngHeaderFault ReadPngHeader(const std::uint8_t* data, std::size_t size, PngHeader& header)
{
    // The header is reset first, so no field from an earlier call survives an early return.
    header = PngHeader{};
    if (!HasPngSignature(data, size))
        return PngHeaderFault::NotPng;
    // These 16 bytes are the 8 of the signature plus the first chunk's length and type.
    if (size < 16)
        return PngHeaderFault::Short;
    const std::uint32_t length = LoadBigEndian32(data + 8);
    header.firstTag = LoadBigEndian32(data + 12);
    // The fields are filled before any check, as soon as the 13 data bytes at 16..28 are there, so
    // even a faulty header carries what it says.
    if (size >= 29) {
        const std::uint8_t* ihdr = data + 16;
        header.width = LoadBigEndian32(ihdr);
        header.height = LoadBigEndian32(ihdr + 4);
        header.depth = ihdr[8];
        header.colour = ihdr[9];
        header.compression = ihdr[10];
        header.filter = ihdr[11];
        header.interlace = ihdr[12];
    }
    // The checks run in the enum's order: the type before the length, then IHDR, its length, the
    // size and the CRC.
    for (int i = 0; i < 4; ++i)
        if (!IsLetter(data[12 + i]))
            return PngHeaderFault::BadChunkType;
    if (length > kMaxChunkLength)
        return PngHeaderFault::ChunkTooLarge;
    if (header.firstTag != kIHDR)
        return PngHeaderFault::MissingIhdr;
    if (length != 13)
        return PngHeaderFault::BadIhdrLength;
    // The stored CRC sits at bytes 29..32, so all kPngHeadSize (33) bytes are needed.
    if (size < kPngHeadSize)
        return PngHeaderFault::Short;
    // The CRC covers the type and data, 17 bytes from offset 12, but not the length.
    if (Crc32(0, data + 12, 4 + 13) != LoadBigEndian32(data + 29))
        return PngHeaderFault::BadIhdrCrc;
    return PngHeaderFault::None;
}

PngHeaderFault CheckPngHeader(const PngHeader& header, std::uint32_t maxWidth, std::uint32_t maxHeight)
{
    if (header.width == 0 || header.height == 0)
        return PngHeaderFault::ZeroSize;
    if (header.width > maxWidth || header.height > maxHeight)
        return PngHeaderFault::SizeOverLimit;
    const int d = header.depth;
    bool depthOk = false;
    // Palette (3) allows depths up to 8 and grey (0) up to 16; colour types 2, 4 and 6 allow only
    // 8 or 16.
    switch (header.colour) {
    case 0: depthOk = d == 1 || d == 2 || d == 4 || d == 8 || d == 16; break;
    case 3: depthOk = d == 1 || d == 2 || d == 4 || d == 8; break;
    case 2:
    case 4:
    case 6: depthOk = d == 8 || d == 16; break;
    default: return PngHeaderFault::BadColourType;
    }
    if (!depthOk)
        return PngHeaderFault::BadDepth;
    if (header.compression != 0)
        return PngHeaderFault::BadCompression;
    if (header.filter != 0)
        return PngHeaderFault::BadFilter;
    if (header.interlace > 1)
        return PngHeaderFault::BadInterlace;
    return PngHeaderFault::None;
}

int PngChannels(const PngHeader& header)
{
    switch (header.colour) {
    case 2: return 3;
    case 4: return 2;
    case 6: return 4;
    // Grey and palette have one sample per pixel; the palette sample is an index.
    default: return 1;
    }
}

void ThrowPngHeaderFault(PngHeaderFault fault, const PngHeader& header)
{
    const char* what = "";
    // `named` is used for the faults whose text starts with the first chunk's name; otherwise
    // `what` is used.
    std::string named;
    switch (fault) {
    case PngHeaderFault::None: what = "no fault"; break;
    case PngHeaderFault::NotPng: what = "Not a PNG file"; break;
    case PngHeaderFault::Short: what = "the file ends too early"; break;
    case PngHeaderFault::BadChunkType: what = "invalid chunk type"; break;
    case PngHeaderFault::ChunkTooLarge: named = PngChunkName(header.firstTag) + ": chunk data is too large"; break;
    case PngHeaderFault::MissingIhdr: named = PngChunkName(header.firstTag) + ": missing IHDR"; break;
    case PngHeaderFault::BadIhdrLength: what = "IHDR: invalid"; break;
    case PngHeaderFault::BadIhdrCrc: what = "IHDR: CRC error"; break;
    case PngHeaderFault::ZeroSize: what = "IHDR: image size is zero"; break;
    case PngHeaderFault::SizeOverLimit: what = "IHDR: image size exceeds the user limit"; break;
    case PngHeaderFault::BadColourType: what = "IHDR: invalid colour type"; break;
    case PngHeaderFault::BadDepth: what = "IHDR: invalid bit depth for the colour type"; break;
    case PngHeaderFault::BadCompression: what = "IHDR: unknown compression method"; break;
    case PngHeaderFault::BadFilter: what = "IHDR: unknown filter method"; break;
    case PngHeaderFault::BadInterlace: what = "IHDR: unknown interlace method"; break;
    }
    throw FileError(ErrorCode::InvalidPicture, "PNG image is not valid: " + (named.empty() ? std::string(what) : named));
}

bool PngChunksFit(const std::uint8_t* data, std::size_t size)
{
    if (size < 8)
        return false;
    std::size_t at = 8;
    // Each step needs 8 bytes for a length and a type; a shorter tail leaves the loop.
    while (size - at >= 8) {
        const std::uint32_t length = LoadBigEndian32(data + at);
        const std::uint32_t tag = LoadBigEndian32(data + at + 4);
        // The check uses subtraction to avoid overflow. For example, with size 100 and at 8, a
        // length of 80 leaves exactly the 4 CRC bytes, but 81 fails.
        if (length > size - at - 8 || size - at - 8 - length < 4)
            return false; // the data and its CRC would run past the end
        at += 12 + std::size_t(length);
        if (tag == PngChunkTag("IEND"))
            return true;
    }
    // Without IEND, the result is true only if the last chunk ends exactly at `size`.
    return at == size;
}

} // namespace tqx

#endif // TQX_HAVE_PNG
