#include "BmpReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "FileError.h"
#include "TextureFormat.h"
#include "TextureReader.h"

namespace tqx {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiRle8 = 1;
constexpr std::uint32_t kBiRle4 = 2;
constexpr std::uint32_t kBiBitfields = 3; // OS/2: Huffman 1D
constexpr std::uint32_t kBiJpeg = 4;      // OS/2: RLE24
constexpr std::uint32_t kBiPng = 5;
constexpr std::uint32_t kBiAlphaBitfields = 6;
constexpr std::uint64_t kFileHeaderSize = 14;

constexpr const char* kNotValid = "Bitmap image is not valid";

// Uncompressed rows are read this many bytes at a time (at least one row): each read call costs far
// more than decoding a row, so one call per band of rows beats one per row. But a band, and the
// texture words made of it, stay in the processor's cache until they are written out only when
// they are small: --encode of a 4096 x 4096 24-bit BMP took 28 to 30 ms with 128 KiB bands and
// 35 to 38 ms with 256 KiB ones (and 96 KiB ones paid for their calls), in the same runs.
constexpr std::size_t kReadChunkBytes = 128 * 1024;

[[noreturn]] void NotValid()
{
    throw FileError(ErrorCode::InvalidPicture, kNotValid);
}

[[noreturn]] void Refused(const std::string& what)
{
    throw FileError(ErrorCode::UnsupportedPicture, "Bitmap image " + what + "; it cannot be encoded");
}

// The channel a mask selects. False if the mask is not one run of bits.
bool MakeChannel(std::uint32_t mask, BmpReader::Channel& channel)
{
    channel = BmpReader::Channel{};
    channel.mask = mask;
    if (mask == 0)
        return true;
    channel.shift = std::countr_zero(mask);
    const std::uint32_t run = mask >> channel.shift;
    if ((run & (run + 1)) != 0)
        return false;
    channel.bits = std::popcount(mask);
    if (channel.bits <= 8) {
        const std::uint32_t top = (std::uint32_t{1} << channel.bits) - 1;
        for (std::uint32_t v = 0; v <= top; ++v)
            channel.scaled[v] = static_cast<std::uint8_t>((v * 255 + top / 2) / top);
    }
    return true;
}

constexpr std::array<std::uint8_t, 4> kBlack = {0, 0, 0, 0xFF};

} // namespace

BmpHead ReadBmpHead(std::unique_ptr<BinaryFile> file, const std::uint8_t* head, std::size_t size)
{
    BmpHead parsed{std::move(file), {}};
    if (!ParseBmpInfo(head, size, parsed.info))
        NotValid();
    return parsed;
}

BmpHead ReadBmpHead(const std::filesystem::path& path)
{
    auto file = std::make_unique<BinaryFile>(path);
    std::uint8_t head[kBmpProbeSize];
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), kBmpProbeSize));
    file->ReadAt(0, head, size);
    return ReadBmpHead(std::move(file), head, size);
}

BmpReader::BmpReader(const std::filesystem::path& path) : BmpReader(ReadBmpHead(path))
{
}

BmpReader::BmpReader(BmpHead head) : file_(std::move(head.file)), info_(head.info)
{
    if (info_.Planes != 1)
        NotValid();

    const std::uint32_t compression = info_.Compression;
    const int bits = info_.BitCount;
    if (compression == kBiBitfields && bits == 1)
        Refused("is Huffman-compressed 1-bit (OS/2)");
    if (info_.Os2 && compression == kBiJpeg)
        Refused("is RLE24-compressed (OS/2)");
    if (compression == kBiJpeg)
        Refused("holds JPEG data");
    if (compression == kBiPng)
        Refused("holds PNG data");
    if (bits == 64)
        Refused("is 64-bit");
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        NotValid();
    const bool bitfields = !info_.Os2 && (compression == kBiBitfields || compression == kBiAlphaBitfields);
    rle_ = compression == kBiRle8 || compression == kBiRle4;
    if (compression != kBiRgb && !rle_ && !bitfields)
        Refused("uses compression " + std::to_string(compression));
    if ((compression == kBiRle8 && bits != 8) || (compression == kBiRle4 && bits != 4) ||
        (bitfields && bits != 16 && bits != 32) || (rle_ && info_.TopDown))
        NotValid();
    CheckPictureSize(info_.Width, info_.Height);

    // The headers, and the masks that follow a 40-byte header, come before the palette.
    std::uint64_t headersEnd = kFileHeaderSize + info_.HeaderSize;
    if (info_.HeaderSize == 40 && bitfields)
        headersEnd += compression == kBiAlphaBitfields ? 16 : 12;
    if (info_.PixelOffset < headersEnd || info_.PixelOffset > file_->Size())
        NotValid();
    if (bits <= 8) {
        const int entryBytes = info_.HeaderSize == 12 ? 3 : 4;
        const std::uint64_t room = (info_.PixelOffset - headersEnd) / std::uint64_t(entryBytes);
        const std::uint64_t most = std::uint64_t{1} << bits;
        if (info_.ColorsUsed > most)
            NotValid();
        // A palette not stated is as long as the bit count allows, or as fits before the pixels.
        const std::uint64_t entries = info_.ColorsUsed != 0 ? info_.ColorsUsed : std::min(most, room);
        if (entries == 0 || entries > room)
            NotValid();
        ReadPalette(headersEnd, entries, entryBytes);
    } else if (bits == 16 || bits == 32) {
        std::uint32_t r = bits == 16 ? 0x7C00 : 0xFF0000, g = bits == 16 ? 0x03E0 : 0xFF00,
                      b = bits == 16 ? 0x001F : 0xFF, a = 0;
        if (bitfields) {
            r = info_.RedMask;
            g = info_.GreenMask;
            b = info_.BlueMask;
            a = info_.AlphaMask;
        }
        const std::uint32_t all = r | g | b | a;
        const bool distinct = std::popcount(all) == std::popcount(r) + std::popcount(g) +
                                                        std::popcount(b) + std::popcount(a);
        if (!distinct || (bits == 16 && all > 0xFFFF))
            NotValid();
        if (!MakeChannel(r, red_) || !MakeChannel(g, green_) || !MakeChannel(b, blue_) ||
            !MakeChannel(a, alpha_))
            Refused("has channel masks that are not one run of bits each");
    }

    if (rle_) {
        stream_.resize(static_cast<std::size_t>(file_->Size() - info_.PixelOffset));
        file_->ReadAt(info_.PixelOffset, stream_.data(), stream_.size());
        ScanRle();
        return;
    }
    const std::uint64_t pixelBytes = (std::uint64_t(info_.Width) * std::uint64_t(bits) + 7) / 8;
    rowBytes_ = (pixelBytes + 3) & ~std::uint64_t{3};
    // Both sides are at most kMaxDimension, so this stays below 2^37.
    const std::uint64_t end = std::uint64_t(info_.PixelOffset) +
                              rowBytes_ * std::uint64_t(info_.Height - 1) + pixelBytes;
    if (end > file_->Size())
        NotValid();
    pixelRowBytes_ = static_cast<std::size_t>(pixelBytes);
}

void BmpReader::ReadPalette(std::uint64_t at, std::uint64_t entries, int entryBytes)
{
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries) * std::size_t(entryBytes));
    file_->ReadAt(at, bytes.data(), bytes.size());
    palette_.resize(static_cast<std::size_t>(entries));
    for (std::size_t i = 0; i < palette_.size(); ++i) {
        const std::uint8_t* e = bytes.data() + i * std::size_t(entryBytes);
        palette_[i] = {e[0], e[1], e[2], 0xFF}; // the fourth byte is reserved, not alpha
    }
}

// Walks the whole stream once: checks that nothing in it runs past the picture and notes where
// each row starts. A command the file cuts off ends the stream, as the end of picture does.
void BmpReader::ScanRle()
{
    const std::size_t n = stream_.size();
    if (n > UINT32_MAX)
        NotValid();
    const bool four = info_.Compression == kBiRle4;
    const std::int32_t width = info_.Width;
    const std::int32_t height = info_.Height;
    rowStarts_.assign(std::size_t(height), RowStart{});
    rowStarts_[0] = {0, 0};
    std::int64_t x = 0;
    std::int32_t y = 0;
    std::size_t i = 0;
    while (i + 2 <= n) {
        const std::uint8_t count = stream_[i];
        const std::uint8_t code = stream_[i + 1];
        if (count == 0 && code == 1)
            break; // end of picture
        if (count == 0 && code == 0) { // end of line
            i += 2;
            ++y;
            x = 0;
            if (y < height)
                rowStarts_[std::size_t(y)] = {std::uint32_t(i), 0};
            else if (y > height)
                NotValid();
            continue;
        }
        if (y >= height) // pixels or moves beyond the last row
            NotValid();
        if (count > 0) { // a run
            x += count;
            i += 2;
        } else if (code == 2) { // delta
            if (i + 4 > n)
                break;
            const std::uint8_t dx = stream_[i + 2];
            const std::uint8_t dy = stream_[i + 3];
            i += 4;
            x += dx;
            if (dy > 0) {
                y += dy;
                if (y >= height)
                    NotValid();
                rowStarts_[std::size_t(y)] = {std::uint32_t(i), std::int32_t(std::min<std::int64_t>(x, width))};
            }
        } else { // literal pixels, padded to a 16-bit word
            const std::size_t bytes = four ? (code + 1u) / 2 : code;
            if (i + 2 + bytes > n)
                break;
            x += code;
            i += 2 + bytes + (bytes & 1);
        }
        if (x > width)
            NotValid();
    }
}

void BmpReader::DecodeRleRow(std::int32_t fileRow, std::uint8_t* out) const
{
    const auto width = static_cast<std::size_t>(info_.Width);
    for (std::size_t x = 0; x < width; ++x)
        std::memcpy(out + 4 * x, kBlack.data(), 4);
    const RowStart start = rowStarts_[std::size_t(fileRow)];
    if (start.x < 0)
        return;
    const bool four = info_.Compression == kBiRle4;
    const auto put = [this, out, width](std::size_t x, std::uint8_t index) {
        if (x < width)
            std::memcpy(out + 4 * x, index < palette_.size() ? palette_[index].data() : kBlack.data(), 4);
    };
    const std::size_t n = stream_.size();
    std::size_t x = static_cast<std::size_t>(start.x);
    std::size_t i = start.offset;
    while (i + 2 <= n) {
        const std::uint8_t count = stream_[i];
        const std::uint8_t code = stream_[i + 1];
        if (count > 0) {
            for (std::size_t k = 0; k < count; ++k, ++x)
                put(x, four ? std::uint8_t((k & 1) ? code & 0x0F : code >> 4) : code);
            i += 2;
        } else if (code == 0 || code == 1) {
            return;
        } else if (code == 2) {
            if (i + 4 > n || stream_[i + 3] != 0)
                return;
            x += stream_[i + 2];
            i += 4;
        } else {
            const std::size_t bytes = four ? (code + 1u) / 2 : code;
            if (i + 2 + bytes > n)
                return;
            const std::uint8_t* p = stream_.data() + i + 2;
            for (std::size_t k = 0; k < code; ++k, ++x)
                put(x, four ? std::uint8_t((k & 1) ? p[k / 2] & 0x0F : p[k / 2] >> 4) : p[k]);
            i += 2 + bytes + (bytes & 1);
        }
    }
}

void BmpReader::DecodeRow(const std::uint8_t* src, std::uint8_t* out) const
{
    const auto width = static_cast<std::size_t>(info_.Width);
    const int bits = info_.BitCount;
    if (bits <= 8) {
        const unsigned top = (1u << bits) - 1;
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            const std::size_t bit = x * std::size_t(bits);
            const unsigned index = (src[bit / 8] >> (8 - bits - int(bit % 8))) & top;
            std::memcpy(out, index < palette_.size() ? palette_[index].data() : kBlack.data(), 4);
        }
    } else if (bits == 24) {
        if constexpr (std::endian::native == std::endian::little) {
            // Four pixels from three words: B0 G0 R0 B1 | G1 R1 B2 G2 | R2 B3 G3 R3.
            std::size_t x = 0;
            for (; x + 4 <= width; x += 4, src += 12, out += 16) {
                std::uint32_t w[3];
                std::memcpy(w, src, sizeof w);
                const std::uint32_t px[4] = {w[0] | 0xFF000000u, (w[0] >> 24 | w[1] << 8) | 0xFF000000u,
                                             (w[1] >> 16 | w[2] << 16) | 0xFF000000u, (w[2] >> 8) | 0xFF000000u};
                std::memcpy(out, px, sizeof px);
            }
            for (; x < width; ++x, src += 3, out += 4) {
                out[0] = src[0];
                out[1] = src[1];
                out[2] = src[2];
                out[3] = 0xFF;
            }
            return;
        }
        for (std::size_t x = 0; x < width; ++x, src += 3, out += 4) {
            out[0] = src[0];
            out[1] = src[1];
            out[2] = src[2];
            out[3] = 0xFF;
        }
    } else {
        const bool wide = bits == 32;
        const bool hasAlpha = alpha_.mask != 0;
        for (std::size_t x = 0; x < width; ++x, out += 4) {
            std::uint32_t v;
            if (wide) {
                v = std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8 | std::uint32_t{src[2]} << 16 |
                    std::uint32_t{src[3]} << 24;
                src += 4;
            } else {
                v = std::uint32_t{src[0]} | std::uint32_t{src[1]} << 8;
                src += 2;
            }
            out[0] = blue_.Of(v);
            out[1] = green_.Of(v);
            out[2] = red_.Of(v);
            out[3] = hasAlpha ? alpha_.Of(v) : std::uint8_t{0xFF};
        }
    }
}

void BmpReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                         std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || rowCount > info_.Height - firstRow)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    if (rle_) {
        for (std::int32_t i = 0; i < rowCount; ++i, dst += stride) {
            const std::int32_t y = firstRow + i;
            DecodeRleRow(info_.TopDown ? y : info_.Height - 1 - y, dst);
        }
        return;
    }
    ForEachBand(firstRow, rowCount, [&](const std::uint8_t* top, std::int32_t n, std::ptrdiff_t step) {
        for (std::int32_t k = 0; k < n; ++k, dst += stride)
            DecodeRow(top + k * step, dst);
    });
}

bool BmpReader::VisitBgrRows(const BgrBandVisitor& visit)
{
    if (rle_ || info_.BitCount != 24)
        return false;
    ForEachBand(0, info_.Height, visit);
    return true;
}

template <class Take>
void BmpReader::ForEachBand(std::int32_t firstRow, std::int32_t rowCount, const Take& take)
{
    // Picture rows [y, y + n) are file rows [y, y + n) top-down, or [Height - y - n, Height - y)
    // bottom-up: one read each band. The band's last file row is read without its padding, which
    // the last row of the file may lack.
    const auto rowBytes = static_cast<std::size_t>(rowBytes_);
    const std::size_t bandRows = std::max<std::size_t>(1, kReadChunkBytes / rowBytes);
    for (std::int32_t i = 0; i < rowCount;) {
        const auto n = static_cast<std::int32_t>(std::min<std::size_t>(bandRows, std::size_t(rowCount - i)));
        const std::int32_t y = firstRow + i;
        const std::int32_t firstFileRow = info_.TopDown ? y : info_.Height - y - n;
        const std::size_t bytes = std::size_t(n - 1) * rowBytes + pixelRowBytes_;
        if (band_.size() < bytes)
            band_.resize(bytes);
        file_->ReadAt(info_.PixelOffset + rowBytes_ * std::uint64_t(firstFileRow), band_.data(), bytes);
        const auto step = static_cast<std::ptrdiff_t>(rowBytes);
        if (info_.TopDown)
            take(band_.data(), n, step);
        else
            take(band_.data() + std::size_t(n - 1) * rowBytes, n, -step);
        i += n;
    }
}

} // namespace tqx
