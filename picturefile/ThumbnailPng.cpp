#include "ThumbnailPng.h"

#include <stdexcept>

#include "FileError.h"
#include "Limits.h"

// Only builds that read PNG files (TQX_HAVE_PNG) have zlib.
#ifdef TQX_HAVE_PNG

#include <zlib.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace tqx {

namespace {

// A chunk's data is at most 2^31 - 1 bytes; a text this long is no thumbnail's.
constexpr std::size_t kMaxTextBytes = 1024 * 1024;

void Put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    const std::uint8_t bytes[4] = {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                   std::uint8_t(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

// A chunk of `type` around `size` bytes at `data`, its CRC over the type and the data.
void PutChunk(std::vector<std::uint8_t>& out, const char* type, const std::uint8_t* data, std::size_t size)
{
    Put32(out, static_cast<std::uint32_t>(size));
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size > 0)
        out.insert(out.end(), data, data + size);
    const uLong crc = crc32(0, out.data() + start, static_cast<uInt>(4 + size));
    Put32(out, static_cast<std::uint32_t>(crc));
}

bool IsKeyword(const std::string& keyword)
{
    if (keyword.empty() || keyword.size() > 79 || keyword.front() == ' ' || keyword.back() == ' ')
        return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(keyword[i]);
        if (c < 0x20 || c > 0x7E || (c == ' ' && keyword[i - 1] == ' '))
            return false;
    }
    return true;
}

// The text as tEXt (keyword, NUL, text) when it is ASCII, else as iTXt: keyword, NUL, not
// compressed (0, 0), no language tag and no translated keyword (each NUL-ended), the UTF-8 text.
void PutText(std::vector<std::uint8_t>& out, const PngText& text)
{
    if (!IsKeyword(text.Keyword) || text.Text.size() > kMaxTextBytes ||
        text.Text.find('\0') != std::string::npos)
        throw std::invalid_argument("Not a PNG text chunk: " + text.Keyword);
    bool ascii = true;
    for (const char c : text.Text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::vector<std::uint8_t> data(text.Keyword.begin(), text.Keyword.end());
    data.push_back(0);
    if (!ascii)
        data.insert(data.end(), {0, 0, 0, 0});
    data.insert(data.end(), text.Text.begin(), text.Text.end());
    PutChunk(out, ascii ? "tEXt" : "iTXt", data.data(), data.size());
}

std::uint8_t Paeth(std::uint8_t a, std::uint8_t b, std::uint8_t c)
{
    const int p = int(a) + int(b) - int(c);
    const int pa = std::abs(p - int(a)), pb = std::abs(p - int(b)), pc = std::abs(p - int(c));
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The row filtered four ways into candidates[1..4] (candidates[0] is the row as it is, already
// filled), each after its filter byte; returns the one whose bytes, read as signed, sum to the
// least in absolute value. `prev` is the row above (zeros for the first), `bpp` the bytes of a
// pixel (the distance to the left neighbour's byte).
std::size_t FilterRow(std::array<std::vector<std::uint8_t>, 5>& candidates, const std::uint8_t* prev,
                      std::size_t bytes, std::size_t bpp)
{
    const std::uint8_t* row = candidates[0].data() + 1;
    for (std::size_t f = 1; f < 5; ++f)
        candidates[f][0] = static_cast<std::uint8_t>(f);
    std::uint8_t* sub = candidates[1].data() + 1;
    std::uint8_t* up = candidates[2].data() + 1;
    std::uint8_t* average = candidates[3].data() + 1;
    std::uint8_t* paeth = candidates[4].data() + 1;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t left = i >= bpp ? row[i - bpp] : 0;
        const std::uint8_t upLeft = i >= bpp ? prev[i - bpp] : 0;
        sub[i] = static_cast<std::uint8_t>(row[i] - left);
        up[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
        average[i] = static_cast<std::uint8_t>(row[i] - (unsigned(left) + prev[i]) / 2);
        paeth[i] = static_cast<std::uint8_t>(row[i] - Paeth(left, prev[i], upLeft));
    }
    std::size_t best = 0;
    std::uint64_t bestCost = ~std::uint64_t(0);
    for (std::size_t f = 0; f < 5; ++f) {
        std::uint64_t cost = 0;
        const std::uint8_t* p = candidates[f].data() + 1;
        for (std::size_t i = 0; i < bytes; ++i)
            cost += static_cast<std::uint64_t>(std::abs(int(static_cast<std::int8_t>(p[i]))));
        if (cost < bestCost) {
            bestCost = cost;
            best = f;
        }
    }
    return best;
}

struct DeflateEnd {
    void operator()(z_stream* z) const { deflateEnd(z); }
};

} // namespace

std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t width, std::int32_t height, const std::uint8_t* topRow,
                                             std::ptrdiff_t stride, bool withAlpha, std::span<const PngText> texts)
{
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        throw std::invalid_argument("No PNG thumbnail of " + std::to_string(width) + " x " + std::to_string(height));
    const std::size_t bpp = withAlpha ? 4 : 3;
    const auto bytes = static_cast<std::size_t>(width) * bpp; // below 2^18
    std::vector<std::uint8_t> out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(std::uint32_t(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(std::uint32_t(height) >> (24 - 8 * i));
    }
    header[8] = 8;                   // bits per sample
    header[9] = withAlpha ? 6 : 2;   // RGBA or RGB; compression, filter method and interlacing 0
    PutChunk(out, "IHDR", header, sizeof header);
    const std::uint8_t perceptual = 0;
    PutChunk(out, "sRGB", &perceptual, 1);
    for (const PngText& text : texts)
        PutText(out, text);

    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        throw std::runtime_error("Cannot compress the thumbnail");
    const std::unique_ptr<z_stream, DeflateEnd> stream(&z);
    std::array<std::vector<std::uint8_t>, 5> candidates;
    for (auto& c : candidates)
        c.assign(bytes + 1, 0);
    std::vector<std::uint8_t> prev(bytes, 0);
    std::vector<std::uint8_t> idat(64 * 1024); // one IDAT chunk each time it fills
    z.next_out = idat.data();
    z.avail_out = static_cast<uInt>(idat.size());
    for (std::int32_t y = 0; y <= height; ++y) {
        const bool last = y == height;
        std::size_t chosen = 0;
        if (!last) {
            const std::uint8_t* rgba = topRow + y * stride;
            std::uint8_t* row = candidates[0].data() + 1;
            if (withAlpha) {
                std::memcpy(row, rgba, bytes);
            } else {
                for (std::size_t i = 0, j = 0; i < bytes; i += 3, j += 4) {
                    row[i] = rgba[j];
                    row[i + 1] = rgba[j + 1];
                    row[i + 2] = rgba[j + 2];
                }
            }
            chosen = FilterRow(candidates, prev.data(), bytes, bpp);
            std::memcpy(prev.data(), row, bytes);
            z.next_in = candidates[chosen].data();
            z.avail_in = static_cast<uInt>(bytes + 1);
        }
        for (;;) {
            const int result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            if (result == Z_STREAM_ERROR)
                throw std::runtime_error("Cannot compress the thumbnail");
            if (z.avail_out == 0 || (last && result == Z_STREAM_END)) {
                PutChunk(out, "IDAT", idat.data(), idat.size() - z.avail_out);
                z.next_out = idat.data();
                z.avail_out = static_cast<uInt>(idat.size());
            }
            if (last ? result == Z_STREAM_END : z.avail_in == 0)
                break;
        }
    }
    PutChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace tqx

#else // no zlib

namespace tqx {

std::vector<std::uint8_t> EncodeThumbnailPng(std::int32_t, std::int32_t, const std::uint8_t*, std::ptrdiff_t, bool,
                                             std::span<const PngText>)
{
    throw FileError(ErrorCode::UnsupportedPicture, "PNG thumbnails are not made by this build (no zlib)");
}

} // namespace tqx

#endif // TQX_HAVE_PNG
