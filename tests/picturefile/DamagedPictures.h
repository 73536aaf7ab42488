#pragma once

// Small BMP and PNG files, each damaged in one way, with the verdict the picture readers must give:
// the error code and the user's message. Built byte by byte here; the verdict test reads them
// through OpenPicture, and write_damaged_pictures writes them into tests/known-bad/.

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

#include "FileError.h"

namespace damaged {

inline void Put16(std::string& s, std::size_t at, std::uint32_t v)
{
    s[at] = char(v & 0xFF);
    s[at + 1] = char(v >> 8 & 0xFF);
}

inline void Put32(std::string& s, std::size_t at, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        s[at + std::size_t(i)] = char(v >> (8 * i) & 0xFF);
}

inline std::string BigEndian32(std::uint32_t v)
{
    return {char(v >> 24), char(v >> 16 & 0xFF), char(v >> 8 & 0xFF), char(v & 0xFF)};
}

// A BMP with a 40-byte header: `bits` per pixel (24, or 8 with a grey palette of `paletteSize`
// entries), rows of 3 (or 1) bytes a pixel padded to 4, bottom row first, every byte of the
// pixels set from its position.
inline std::string Bmp(std::int32_t width, std::int32_t height, int bits = 24, std::uint32_t paletteSize = 0)
{
    const std::uint32_t rowBytes = (std::uint32_t(width) * std::uint32_t(bits) / 8 + 3) & ~3u;
    const std::uint32_t offset = 14 + 40 + 4 * paletteSize;
    std::string s(offset + rowBytes * std::uint32_t(height), '\0');
    s[0] = 'B';
    s[1] = 'M';
    Put32(s, 2, std::uint32_t(s.size()));
    Put32(s, 10, offset);
    Put32(s, 14, 40);
    Put32(s, 18, std::uint32_t(width));
    Put32(s, 22, std::uint32_t(height));
    Put16(s, 26, 1);
    Put16(s, 28, std::uint32_t(bits));
    Put32(s, 46, paletteSize);
    for (std::uint32_t i = 0; i < paletteSize; ++i)
        for (int c = 0; c < 3; ++c)
            s[54 + 4 * i + std::uint32_t(c)] = char(i);
    for (std::size_t i = offset; i < s.size(); ++i)
        s[i] = char(i * 7);
    return s;
}

// Offsets of the 40-byte header's fields.
constexpr std::size_t kBmpWidth = 18, kBmpHeight = 22, kBmpPlanes = 26, kBmpBits = 28, kBmpCompression = 30,
                      kBmpColorsUsed = 46;

inline std::string BmpWith(std::string s, std::size_t at, std::uint32_t v, bool wide = true)
{
    if (wide)
        Put32(s, at, v);
    else
        Put16(s, at, v);
    return s;
}

// A PNG chunk: its length, type, data and CRC (made wrong when asked).
inline std::string Chunk(const std::string& type, const std::string& data, bool badCrc = false)
{
    const std::string body = type + data;
    std::uint32_t crc = std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    if (badCrc)
        crc ^= 1;
    return BigEndian32(std::uint32_t(data.size())) + body + BigEndian32(crc);
}

inline std::string Ihdr(std::uint32_t width, std::uint32_t height, int depth = 8, int colour = 2, int interlace = 0,
                        int compression = 0, int filter = 0)
{
    return BigEndian32(width) + BigEndian32(height) +
           std::string{char(depth), char(colour), char(compression), char(filter), char(interlace)};
}

inline std::string Zlib(const std::string& data)
{
    uLongf size = compressBound(uLong(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
              uLong(data.size()), 9);
    out.resize(size);
    return out;
}

// The filtered rows of a width x height 8-bit RGB picture: filter byte 0, then the pixel bytes,
// each set from its position.
inline std::string RgbRows(int width, int height, char filter = 0)
{
    std::string rows;
    for (int y = 0; y < height; ++y) {
        rows += filter;
        for (int i = 0; i < 3 * width; ++i)
            rows += char(y * 50 + i * 9);
    }
    return rows;
}

inline const std::string kPngSignature = "\x89PNG\r\n\x1a\n";

inline std::string Png(const std::string& ihdr, const std::string& between, const std::string& idat,
                       const std::string& after = Chunk("IEND", ""))
{
    return kPngSignature + Chunk("IHDR", ihdr) + between + idat + after;
}

// A 3 x 2 RGB PNG with one IDAT chunk.
inline std::string GoodPng()
{
    return Png(Ihdr(3, 2), "", Chunk("IDAT", Zlib(RgbRows(3, 2))));
}

struct Case {
    std::string name;   // the file's name, its extension telling the kind when the bytes do not
    std::string bytes;
    tqx::ErrorCode code;
    std::string message;
    bool messagePrefix = false; // the message only starts so (the inflater's own words follow)
};

inline std::vector<Case> BmpCases()
{
    using tqx::ErrorCode;
    const std::string good = Bmp(3, 2);
    const std::string notValid = "Bitmap image is not valid";
    std::string rle = Bmp(3, 2, 8, 4);
    rle = BmpWith(rle, kBmpCompression, 1);
    rle.replace(rle.size() - 8, 8, std::string("\x05\x01\x00\x00\x00\x01\x00\x00", 8)); // 5 pixels in a row of 3
    // A 32-bit BI_BITFIELDS file: the three masks after the 40-byte header, red in two runs.
    std::string masks = BmpWith(Bmp(2, 2, 32), kBmpCompression, 3);
    masks.insert(54, BigEndian32(0) + BigEndian32(0) + BigEndian32(0));
    Put32(masks, 10, 14 + 40 + 12);
    Put32(masks, 54, 0x0F0F0000);
    Put32(masks, 58, 0x0000FF00);
    Put32(masks, 62, 0x000000FF);
    std::string overlapping = masks;
    Put32(overlapping, 54, 0x00FFFF00); // red shares green's bits
    std::string offsetPast = good;
    Put32(offsetPast, 10, std::uint32_t(good.size() + 1));
    std::string offsetInHeader = good;
    Put32(offsetInHeader, 10, 30);
    return {
        {"empty.bmp", "", ErrorCode::InvalidPicture, notValid},
        {"truncated-header.bmp", good.substr(0, 30), ErrorCode::InvalidPicture, notValid},
        {"bad-signature.bmp", "XM" + good.substr(2), ErrorCode::InvalidPicture, notValid},
        {"unknown-header-size.bmp", BmpWith(good, 14, 100), ErrorCode::InvalidPicture, notValid},
        {"zero-width.bmp", BmpWith(good, kBmpWidth, 0), ErrorCode::InvalidPicture, notValid},
        {"two-planes.bmp", BmpWith(good, kBmpPlanes, 2, false), ErrorCode::InvalidPicture, notValid},
        {"bit-count-7.bmp", BmpWith(good, kBmpBits, 7, false), ErrorCode::InvalidPicture, notValid},
        {"rle8-of-24-bits.bmp", BmpWith(good, kBmpCompression, 1), ErrorCode::InvalidPicture, notValid},
        {"palette-too-long.bmp", BmpWith(Bmp(3, 2, 8, 4), kBmpColorsUsed, 300), ErrorCode::InvalidPicture, notValid},
        {"pixel-offset-past-end.bmp", offsetPast, ErrorCode::InvalidPicture, notValid},
        {"pixel-offset-in-header.bmp", offsetInHeader, ErrorCode::InvalidPicture, notValid},
        {"pixels-cut-off.bmp", good.substr(0, good.size() - 4), ErrorCode::InvalidPicture, notValid},
        {"rle-runs-past-row.bmp", rle, ErrorCode::InvalidPicture, notValid},
        {"masks-overlap.bmp", overlapping, ErrorCode::InvalidPicture, notValid},
        {"too-wide.bmp", BmpWith(good, kBmpWidth, 70000), ErrorCode::PictureSize, "Picture size 70000 x 2 is not supported"},
        {"64-bit.bmp", BmpWith(good, kBmpBits, 64, false), ErrorCode::UnsupportedPicture,
         "Bitmap image is 64-bit; it cannot be encoded"},
        {"jpeg-inside.bmp", BmpWith(good, kBmpCompression, 4), ErrorCode::UnsupportedPicture,
         "Bitmap image holds JPEG data; it cannot be encoded"},
        {"png-inside.bmp", BmpWith(good, kBmpCompression, 5), ErrorCode::UnsupportedPicture,
         "Bitmap image holds PNG data; it cannot be encoded"},
        {"compression-7.bmp", BmpWith(good, kBmpCompression, 7), ErrorCode::UnsupportedPicture,
         "Bitmap image uses compression 7; it cannot be encoded"},
        {"huffman-1-bit.bmp", BmpWith(Bmp(8, 2, 1, 2), kBmpCompression, 3),
         ErrorCode::UnsupportedPicture, "Bitmap image is Huffman-compressed 1-bit (OS/2); it cannot be encoded"},
        {"masks-not-one-run.bmp", masks, ErrorCode::UnsupportedPicture,
         "Bitmap image has channel masks that are not one run of bits each; it cannot be encoded"},
        // Neither signature and a name that is not .png: a BMP's verdict.
        {"words.bmp", "just some words", ErrorCode::InvalidPicture, notValid},
        {"words", "just some words", ErrorCode::InvalidPicture, notValid},
        // The signature wins over the name.
        {"bmp-named.png", BmpWith(good, kBmpPlanes, 2, false), ErrorCode::InvalidPicture, notValid},
    };
}

inline std::vector<Case> PngCases()
{
    using tqx::ErrorCode;
    const std::string good = GoodPng();
    const std::string rows = RgbRows(3, 2);
    const std::string idat = Chunk("IDAT", Zlib(rows));
    const std::string ihdr = Ihdr(3, 2);
    const std::string v = "PNG image is not valid: ";
    std::string ihdrShort = good;
    ihdrShort[11] = 12;
    std::string badSignature = good;
    badSignature[1] = 'Q';
    std::string damagedStream = Zlib(rows);
    damagedStream[2] = char(damagedStream[2] | 0x06); // block type 3 does not exist
    const std::string idatData = Zlib(rows);
    return {
        {"empty.png", "", ErrorCode::InvalidPicture, v + "Not a PNG file"},
        {"words.png", "just some words", ErrorCode::InvalidPicture, v + "Not a PNG file"},
        {"bad-signature.png", badSignature, ErrorCode::InvalidPicture, v + "Not a PNG file"},
        {"cut-in-ihdr.png", good.substr(0, 20), ErrorCode::InvalidPicture, v + "the file ends too early"},
        {"cut-after-signature.png", good.substr(0, 12), ErrorCode::InvalidPicture, v + "the file ends too early"},
        {"first-chunk-type-not-letters.png", kPngSignature + Chunk("1HDR", ihdr) + idat + Chunk("IEND", ""),
         ErrorCode::InvalidPicture, v + "invalid chunk type"},
        {"first-chunk-not-ihdr.png", kPngSignature + Chunk("gAMA", std::string(4, '\0')) + Chunk("IHDR", ihdr) + idat,
         ErrorCode::InvalidPicture, v + "gAMA: missing IHDR"},
        {"ihdr-length-12.png", ihdrShort, ErrorCode::InvalidPicture, v + "IHDR: invalid"},
        {"ihdr-crc.png", kPngSignature + Chunk("IHDR", ihdr, true) + idat + Chunk("IEND", ""),
         ErrorCode::InvalidPicture, v + "IHDR: CRC error"},
        {"zero-width.png", Png(Ihdr(0, 2), "", idat), ErrorCode::InvalidPicture, v + "IHDR: image size is zero"},
        {"over-libpng-limit.png", Png(Ihdr(3, 2000000), "", idat), ErrorCode::InvalidPicture,
         v + "IHDR: image size exceeds the user limit"},
        {"colour-type-5.png", Png(Ihdr(3, 2, 8, 5), "", idat), ErrorCode::InvalidPicture, v + "IHDR: invalid colour type"},
        {"rgb-4-bit.png", Png(Ihdr(3, 2, 4, 2), "", idat), ErrorCode::InvalidPicture,
         v + "IHDR: invalid bit depth for the colour type"},
        {"compression-1.png", Png(Ihdr(3, 2, 8, 2, 0, 1), "", idat), ErrorCode::InvalidPicture,
         v + "IHDR: unknown compression method"},
        {"filter-method-1.png", Png(Ihdr(3, 2, 8, 2, 0, 0, 1), "", idat), ErrorCode::InvalidPicture,
         v + "IHDR: unknown filter method"},
        {"interlace-2.png", Png(Ihdr(3, 2, 8, 2, 2), "", idat), ErrorCode::InvalidPicture,
         v + "IHDR: unknown interlace method"},
        {"too-wide.png", Png(Ihdr(70000, 1), "", idat), ErrorCode::PictureSize, "Picture size 70000 x 1 is not supported"},
        {"claims-16000-square.png", Png(Ihdr(16000, 16000), "", idat), ErrorCode::InvalidPicture,
         v + "the file is too short for 16000 x 16000 pixels"},
        {"no-idat.png", Png(ihdr, "", Chunk("IEND", ""), ""), ErrorCode::InvalidPicture, v + "IEND: no image data"},
        {"palette-without-plte.png", Png(Ihdr(3, 2, 8, 3), "", Chunk("IDAT", Zlib(std::string(8, '\0')))),
         ErrorCode::InvalidPicture, v + "missing PLTE before IDAT"},
        {"plte-twice.png", Png(Ihdr(3, 2, 8, 3), Chunk("PLTE", std::string(6, '\1')) + Chunk("PLTE", std::string(6, '\1')),
                               Chunk("IDAT", Zlib(std::string(8, '\0')))),
         ErrorCode::InvalidPicture, v + "PLTE: duplicate"},
        {"ihdr-twice.png", Png(ihdr, Chunk("IHDR", ihdr), idat), ErrorCode::InvalidPicture, v + "IHDR: out of place"},
        {"unknown-critical-chunk.png", Png(ihdr, Chunk("ABCD", "x"), idat), ErrorCode::InvalidPicture,
         v + "ABCD: unknown critical chunk"},
        {"idat-crc.png", Png(ihdr, "", Chunk("IDAT", idatData, true)), ErrorCode::InvalidPicture, v + "IDAT: CRC error"},
        {"iend-crc.png", Png(ihdr, "", idat, Chunk("IEND", "", true)), ErrorCode::InvalidPicture, v + "IEND: CRC error"},
        {"cut-in-idat.png", good.substr(0, good.size() - 12 - 10), ErrorCode::InvalidPicture, v + "the file ends too early"},
        {"one-row-of-two.png", Png(ihdr, "", Chunk("IDAT", Zlib(rows.substr(0, 10)))), ErrorCode::InvalidPicture,
         v + "not enough image data"},
        {"filter-type-5.png", Png(ihdr, "", Chunk("IDAT", Zlib(RgbRows(3, 2, 5)))), ErrorCode::InvalidPicture,
         v + "bad adaptive filter value"},
        {"damaged-deflate.png", Png(ihdr, "", Chunk("IDAT", damagedStream)), ErrorCode::InvalidPicture, v, true},
        // The signature wins over the name.
        {"png-named.bmp", good.substr(0, 31), ErrorCode::InvalidPicture,
         v + "the file ends too early"},
    };
}

} // namespace damaged
