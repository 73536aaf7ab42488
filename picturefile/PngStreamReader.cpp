#include "PngStreamReader.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BinaryFile.h"
#include "Inflater.h"
#include "PngFile.h"
#include "Limits.h"
#include "TextureError.h"
#include "TextureReader.h"

namespace fs = std::filesystem;

namespace tqx {

#ifdef TQX_HAVE_PNG

namespace {

// Chunk lengths are 31-bit numbers.
constexpr std::uint32_t kMaxChunkLength = 0x7FFFFFFF;
// Bytes read from the file per call: large enough that the calls cost nothing beside the data.
constexpr std::size_t kReadBytes = std::size_t{256} << 10;
// Inflated bytes taken per call, at least: a few rows of a wide picture at once.
constexpr std::size_t kWindowBytes = std::size_t{256} << 10;

constexpr std::uint32_t Tag(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16 |
           std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint32_t(std::uint8_t(name[3]));
}
constexpr std::uint32_t kIHDR = Tag("IHDR");
constexpr std::uint32_t kPLTE = Tag("PLTE");
constexpr std::uint32_t kIDAT = Tag("IDAT");
constexpr std::uint32_t kIEND = Tag("IEND");
constexpr std::uint32_t ktRNS = Tag("tRNS");

bool IsCritical(std::uint32_t tag)
{
    return (tag & 0x20000000u) == 0; // the first letter upper case
}

std::uint32_t BigEndian32(const std::uint8_t* p)
{
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}

std::uint16_t BigEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::string TagText(std::uint32_t tag)
{
    std::string text(4, ' ');
    for (int i = 0; i < 4; ++i) {
        const auto c = static_cast<char>((tag >> (24 - 8 * i)) & 0xFF);
        text[std::size_t(i)] = c >= 0x20 && c < 0x7F ? c : '?';
    }
    return text;
}

[[noreturn]] void NotValid(const std::string& what)
{
    throw TextureError(ErrorCode::InvalidPicture, "PNG image is not valid: " + what);
}

// The Paeth predictor without branches (which random pictures mispredict): |p - a| = |b - c|,
// |p - b| = |a - c|, |p - c| = |a + b - 2c|, ties going to a, then b.
std::uint8_t Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int nearest = pb < pa ? b : a;
    const int distance = pb < pa ? pb : pa;
    return static_cast<std::uint8_t>(pc < distance ? c : nearest);
}

// Undoes one row's filter: `in` the filtered bytes, `out` and `prev` the unfiltered row and the row
// above (zero above the first row; the pixel left of the first is zero too). Bpp is a constant, so
// each kind of pixel gets its own loop, and the serial filters (Sub, Average, Paeth) keep the pixel
// to the left in registers instead of reading back the bytes they have just stored.
template <std::size_t Bpp>
void UnfilterRow(int type, const std::uint8_t* in, std::uint8_t* out, const std::uint8_t* prev,
                 std::size_t n)
{
    std::uint8_t left[Bpp] = {};   // the unfiltered pixel to the left
    std::uint8_t upLeft[Bpp] = {}; // the pixel above that one
    // Whole pixels; a row of samples smaller than a byte has Bpp 1, so n is a multiple of Bpp.
    switch (type) {
    case 0:
        std::memcpy(out, in, n);
        break;
    case 1:
        for (std::size_t i = 0; i < n; i += Bpp)
            for (std::size_t k = 0; k < Bpp; ++k)
                out[i + k] = left[k] = static_cast<std::uint8_t>(in[i + k] + left[k]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<std::uint8_t>(in[i] + prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < n; i += Bpp)
            for (std::size_t k = 0; k < Bpp; ++k)
                out[i + k] = left[k] = static_cast<std::uint8_t>(in[i + k] + ((left[k] + prev[i + k]) >> 1));
        break;
    case 4:
        for (std::size_t i = 0; i < n; i += Bpp)
            for (std::size_t k = 0; k < Bpp; ++k) {
                const std::uint8_t up = prev[i + k];
                out[i + k] = left[k] = static_cast<std::uint8_t>(in[i + k] + Paeth(left[k], up, upLeft[k]));
                upLeft[k] = up;
            }
        break;
    default:
        NotValid("bad adaptive filter value");
    }
}

using UnfilterFn = void (*)(int, const std::uint8_t*, std::uint8_t*, const std::uint8_t*, std::size_t);

UnfilterFn UnfilterFor(std::size_t bpp)
{
    switch (bpp) {
    case 1: return UnfilterRow<1>;
    case 2: return UnfilterRow<2>;
    case 3: return UnfilterRow<3>;
    case 4: return UnfilterRow<4>;
    case 6: return UnfilterRow<6>;
    default: return UnfilterRow<8>;
    }
}

} // namespace

// The open file, the walk through its chunks, and the rows decoded so far.
struct PngStreamReader::State {
    explicit State(const fs::path& path) : file(path) {}

    BinaryFile file;
    // The read buffer: file bytes [bufferAt, bufferAt + bufferEnd), the next unread at bufferPos.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kReadBytes);
    std::uint64_t bufferAt = 0;
    std::size_t bufferPos = 0;
    std::size_t bufferEnd = 0;

    // The header.
    int depth = 0;
    int colour = 0;
    std::size_t rowBytes = 0;  // of the filtered row, without its filter byte
    std::size_t pixelBytes = 1; // the filters' step: bytes per pixel, at least 1
    UnfilterFn unfilter = nullptr;
    // Palette (colour type 3) as blue-green-red-alpha, the tRNS alpha folded in; entries past the
    // palette are opaque black.
    std::array<std::uint8_t, 256 * 4> palette{};
    bool haveTransparency = false;
    std::array<std::uint16_t, 3> transparent{}; // grey or red-green-blue, masked to the bit depth

    // The IDAT run.
    std::uint32_t idatLeft = 0;   // data bytes of the current IDAT chunk not yet handed on
    std::uint32_t idatCrc = 0;
    bool idatRunOver = false;     // the header of the chunk after the run has been read:
    std::uint32_t nextLength = 0; // its length and type
    std::uint32_t nextTag = 0;
    Inflater inflater;
    bool streamEnded = false;
    bool streamDamaged = false;

    // Inflated bytes not yet made into rows: window[windowPos, windowEnd).
    std::vector<std::uint8_t> window;
    std::size_t windowPos = 0;
    std::size_t windowEnd = 0;
    std::vector<std::uint8_t> current, previous; // unfiltered rows
    std::int32_t nextRow = 0;
    bool finished = false;
    bool failed = false;

    [[noreturn]] void Short() { NotValid("the file ends too early"); }

    // Makes at least `count` (at most kReadBytes) unread bytes sit in the buffer.
    void Want(std::size_t count)
    {
        if (bufferEnd - bufferPos >= count)
            return;
        const std::size_t kept = bufferEnd - bufferPos;
        std::memmove(buffer.data(), buffer.data() + bufferPos, kept);
        bufferAt += bufferPos;
        bufferPos = 0;
        bufferEnd = kept;
        const std::uint64_t fileLeft = file.Size() - (bufferAt + kept);
        const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(kReadBytes - kept, fileLeft));
        if (kept + take < count)
            Short();
        file.ReadAt(bufferAt + kept, buffer.data() + kept, take);
        bufferEnd += take;
    }

    void Read(std::uint8_t* dst, std::size_t count)
    {
        Want(count);
        std::memcpy(dst, buffer.data() + bufferPos, count);
        bufferPos += count;
    }

    // Passes over `count` bytes, reading none of them.
    void Skip(std::uint64_t count)
    {
        const std::uint64_t here = bufferAt + bufferPos;
        if (count > file.Size() - here)
            Short();
        if (count <= bufferEnd - bufferPos) {
            bufferPos += static_cast<std::size_t>(count);
            return;
        }
        bufferAt = here + count;
        bufferPos = bufferEnd = 0;
    }

    // A chunk's length and type; the length checked, the type made of letters.
    void ReadChunkHeader(std::uint32_t& length, std::uint32_t& tag)
    {
        std::uint8_t head[8];
        Read(head, 8);
        length = BigEndian32(head);
        tag = BigEndian32(head + 4);
        for (int i = 0; i < 4; ++i) {
            const int c = head[4 + i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                NotValid("invalid chunk type");
        }
        if (length > kMaxChunkLength)
            NotValid(TagText(tag) + ": chunk data is too large");
    }

    // A whole chunk's data, small enough to be held (IHDR, PLTE, tRNS); false if its CRC is wrong.
    bool ReadChunkData(std::uint32_t tag, std::uint32_t length, std::uint8_t* dst)
    {
        Read(dst, length);
        std::uint8_t crc[4];
        Read(crc, 4);
        std::uint8_t name[4] = {std::uint8_t(tag >> 24), std::uint8_t(tag >> 16), std::uint8_t(tag >> 8),
                                std::uint8_t(tag)};
        return Crc32(Crc32(0, name, 4), dst, length) == BigEndian32(crc);
    }

    // Reads a critical chunk's data and CRC that are checked and then ignored.
    void CheckCriticalChunk(std::uint32_t tag, std::uint32_t length)
    {
        std::uint8_t name[4] = {std::uint8_t(tag >> 24), std::uint8_t(tag >> 16), std::uint8_t(tag >> 8),
                                std::uint8_t(tag)};
        std::uint32_t crc = Crc32(0, name, 4);
        for (std::uint32_t left = length; left > 0;) {
            const std::size_t piece = std::min<std::size_t>(left, kReadBytes);
            Want(piece);
            crc = Crc32(crc, buffer.data() + bufferPos, piece);
            bufferPos += piece;
            left -= static_cast<std::uint32_t>(piece);
        }
        std::uint8_t stored[4];
        Read(stored, 4);
        if (crc != BigEndian32(stored))
            NotValid(TagText(tag) + ": CRC error");
    }

    // The next piece of IDAT data, straight from the read buffer, its CRC counted; false once the
    // run of IDAT chunks is over (the chunk after it is then in nextLength and nextTag).
    bool NextIdatPiece(const std::uint8_t*& data, std::size_t& size)
    {
        while (idatLeft == 0) {
            if (idatRunOver)
                return false;
            std::uint8_t stored[4];
            Read(stored, 4);
            if (idatCrc != BigEndian32(stored))
                NotValid("IDAT: CRC error");
            ReadChunkHeader(nextLength, nextTag);
            if (nextTag != kIDAT) {
                idatRunOver = true;
                return false;
            }
            StartIdat(nextLength);
        }
        Want(1);
        size = std::min<std::size_t>(idatLeft, bufferEnd - bufferPos);
        data = buffer.data() + bufferPos;
        idatCrc = Crc32(idatCrc, data, size);
        bufferPos += size;
        idatLeft -= static_cast<std::uint32_t>(size);
        return true;
    }

    void StartIdat(std::uint32_t length)
    {
        static constexpr std::uint8_t kName[4] = {'I', 'D', 'A', 'T'};
        idatLeft = length;
        idatCrc = Crc32(0, kName, 4);
    }

    // Inflates until the window holds `count` bytes; false if the stream gives no more.
    bool Fill(std::size_t count)
    {
        while (windowEnd - windowPos < count) {
            if (windowPos > 0) {
                std::memmove(window.data(), window.data() + windowPos, windowEnd - windowPos);
                windowEnd -= windowPos;
                windowPos = 0;
            }
            if (streamEnded || streamDamaged)
                return false;
            if (inflater.WantsInput()) {
                const std::uint8_t* data = nullptr;
                std::size_t size = 0;
                if (!NextIdatPiece(data, size))
                    return false;
                inflater.SetInput(data, size);
            }
            std::size_t got = 0;
            const Inflater::Status status =
                inflater.Inflate(window.data() + windowEnd, window.size() - windowEnd, got);
            windowEnd += got;
            if (status == Inflater::Status::End)
                streamEnded = true;
            else if (status == Inflater::Status::Damaged)
                streamDamaged = true;
        }
        return true;
    }

    // The next row, unfiltered, into `current`; the row before it in `previous`.
    void NextRow()
    {
        std::swap(current, previous);
        if (!Fill(1 + rowBytes)) {
            if (streamDamaged)
                NotValid(inflater.Problem());
            NotValid("not enough image data");
        }
        const std::uint8_t* in = window.data() + windowPos;
        unfilter(in[0], in + 1, current.data(), previous.data(), rowBytes);
        windowPos += 1 + rowBytes;
    }

    // After the last row: the rest of the compressed data and the chunks up to IEND, with libpng's
    // verdicts.
    void Finish()
    {
        // The stream must end, with its checksum right, or hold more than the rows (which is only
        // worth a warning, and then its end is not looked for).
        bool checked = windowEnd > windowPos;
        while (!checked) {
            if (streamDamaged)
                NotValid(inflater.Problem());
            if (streamEnded)
                break;
            if (inflater.WantsInput()) {
                const std::uint8_t* data = nullptr;
                std::size_t size = 0;
                if (!NextIdatPiece(data, size))
                    NotValid("not enough image data");
                inflater.SetInput(data, size);
            }
            std::uint8_t scratch[1];
            std::size_t got = 0;
            const Inflater::Status status = inflater.Inflate(scratch, sizeof scratch, got);
            checked = got > 0;
            streamEnded = status == Inflater::Status::End;
            streamDamaged = status == Inflater::Status::Damaged;
        }
        // The rest of the IDAT run, its CRCs checked.
        const std::uint8_t* data = nullptr;
        std::size_t size = 0;
        while (NextIdatPiece(data, size)) {
        }
        // Then every chunk up to IEND.
        std::uint32_t length = nextLength, tag = nextTag;
        for (;;) {
            if (tag == kIEND) {
                CheckCriticalChunk(tag, length);
                break;
            }
            if (tag == kIHDR || tag == kPLTE)
                NotValid(TagText(tag) + ": out of place");
            if (IsCritical(tag)) {
                // IDAT past the run and unknown critical chunks this late: libpng only warns.
                CheckCriticalChunk(tag, length);
            } else {
                Skip(std::uint64_t(length) + 4);
            }
            ReadChunkHeader(length, tag);
        }
        finished = true;
    }

    // One unfiltered row as blue-green-red-alpha.
    void Expand(std::int32_t width, std::uint8_t* dst) const
    {
        const std::uint8_t* s = current.data();
        const auto n = static_cast<std::size_t>(width);
        switch (colour) {
        case 0:
            ExpandGrey(s, n, dst);
            break;
        case 2:
            if (depth == 8) {
                for (std::size_t x = 0; x < n; ++x, s += 3, dst += 4) {
                    dst[0] = s[2];
                    dst[1] = s[1];
                    dst[2] = s[0];
                    dst[3] = 0xFF;
                }
                if (haveTransparency)
                    MarkTransparent(current.data(), n, dst - 4 * n);
            } else {
                for (std::size_t x = 0; x < n; ++x, s += 6, dst += 4) {
                    dst[0] = s[4];
                    dst[1] = s[2];
                    dst[2] = s[0];
                    dst[3] = 0xFF;
                }
                if (haveTransparency)
                    MarkTransparent(current.data(), n, dst - 4 * n);
            }
            break;
        case 3:
            ExpandPalette(s, n, dst);
            break;
        case 4: {
            const std::size_t step = depth == 8 ? 2 : 4;
            for (std::size_t x = 0; x < n; ++x, s += step, dst += 4) {
                dst[0] = dst[1] = dst[2] = s[0];
                dst[3] = s[step / 2];
            }
            break;
        }
        default: { // 6
            const std::size_t k = depth == 8 ? 1 : 2;
            for (std::size_t x = 0; x < n; ++x, s += 4 * k, dst += 4) {
                dst[0] = s[2 * k];
                dst[1] = s[k];
                dst[2] = s[0];
                dst[3] = s[3 * k];
            }
            break;
        }
        }
    }

    // Sample x of a row of `depth`-bit samples (depth 1, 2, 4, 8 or 16, the last as a whole value).
    std::uint32_t Sample(const std::uint8_t* s, std::size_t x) const
    {
        switch (depth) {
        case 16: return BigEndian16(s + 2 * x);
        case 8: return s[x];
        default: {
            const std::size_t bit = x * std::size_t(depth);
            const int shift = 8 - depth - int(bit & 7);
            return (s[bit >> 3] >> shift) & ((1u << depth) - 1);
        }
        }
    }

    void ExpandGrey(const std::uint8_t* s, std::size_t n, std::uint8_t* dst) const
    {
        const std::uint32_t top = (1u << std::min(depth, 8)) - 1;
        for (std::size_t x = 0; x < n; ++x, dst += 4) {
            const std::uint32_t v = Sample(s, x);
            const auto grey = static_cast<std::uint8_t>(depth == 16 ? v >> 8 : v * 255 / top);
            dst[0] = dst[1] = dst[2] = grey;
            dst[3] = haveTransparency && v == transparent[0] ? 0 : 0xFF;
        }
    }

    void MarkTransparent(const std::uint8_t* s, std::size_t n, std::uint8_t* dst) const
    {
        for (std::size_t x = 0; x < n; ++x, dst += 4) {
            std::uint32_t r, g, b;
            if (depth == 8) {
                r = s[3 * x];
                g = s[3 * x + 1];
                b = s[3 * x + 2];
            } else {
                r = BigEndian16(s + 6 * x);
                g = BigEndian16(s + 6 * x + 2);
                b = BigEndian16(s + 6 * x + 4);
            }
            if (r == transparent[0] && g == transparent[1] && b == transparent[2])
                dst[3] = 0;
        }
    }

    void ExpandPalette(const std::uint8_t* s, std::size_t n, std::uint8_t* dst) const
    {
        for (std::size_t x = 0; x < n; ++x, dst += 4)
            std::memcpy(dst, palette.data() + 4 * Sample(s, x), 4);
    }
};

PngStreamReader::PngStreamReader(const fs::path& path) : path_(path)
{
    Open();
}

PngStreamReader::~PngStreamReader() = default;

void PngStreamReader::Open()
{
    state_.reset();
    auto state = std::make_unique<State>(path_);
    State& s = *state;
    std::uint8_t signature[8];
    if (s.file.Size() < 8)
        NotValid("Not a PNG file");
    s.Read(signature, 8);
    if (!HasPngSignature(signature, 8))
        NotValid("Not a PNG file");

    std::uint32_t length = 0, tag = 0;
    s.ReadChunkHeader(length, tag);
    if (tag != kIHDR)
        NotValid(TagText(tag) + ": missing IHDR");
    std::uint8_t ihdr[13];
    if (length != 13)
        NotValid("IHDR: invalid");
    if (!s.ReadChunkData(tag, length, ihdr))
        NotValid("IHDR: CRC error");
    const std::uint32_t width = BigEndian32(ihdr);
    const std::uint32_t height = BigEndian32(ihdr + 4);
    s.depth = ihdr[8];
    s.colour = ihdr[9];
    // libpng's own limits on the sides, so that both readers refuse the same files.
    constexpr std::uint32_t kMaxSide = 1000000;
    if (width == 0 || height == 0)
        NotValid("IHDR: image size is zero");
    if (width > kMaxSide || height > kMaxSide)
        NotValid("IHDR: image size exceeds the user limit");
    const int d = s.depth;
    bool depthOk = false;
    int channels = 1;
    switch (s.colour) {
    case 0: depthOk = d == 1 || d == 2 || d == 4 || d == 8 || d == 16; channels = 1; break;
    case 2: depthOk = d == 8 || d == 16; channels = 3; break;
    case 3: depthOk = d == 1 || d == 2 || d == 4 || d == 8; channels = 1; break;
    case 4: depthOk = d == 8 || d == 16; channels = 2; break;
    case 6: depthOk = d == 8 || d == 16; channels = 4; break;
    default: NotValid("IHDR: invalid colour type");
    }
    if (!depthOk)
        NotValid("IHDR: invalid bit depth for the colour type");
    if (ihdr[10] != 0)
        NotValid("IHDR: unknown compression method");
    if (ihdr[11] != 0)
        NotValid("IHDR: unknown filter method");
    if (ihdr[12] > 1)
        NotValid("IHDR: unknown interlace method");
    const bool interlaced = ihdr[12] == 1;

    // The chunks before the image data.
    std::uint32_t paletteCount = 0;
    std::uint32_t transparentCount = 0; // palette entries with their own alpha
    bool sawPLTE = false;  // of a colour file, even one whose PLTE is ignored
    bool havePLTE = false; // a palette was taken
    for (;;) {
        s.ReadChunkHeader(length, tag);
        if (tag == kIDAT)
            break;
        if (tag == kIEND)
            NotValid("IEND: no image data");
        if (tag == kIHDR)
            NotValid("IHDR: out of place");
        if (tag == kPLTE) {
            if (sawPLTE)
                NotValid("PLTE: duplicate");
            sawPLTE = (s.colour & 2) != 0;
            std::uint8_t entries[3 * 256];
            if (length > sizeof entries || length % 3 != 0) {
                if (s.colour == 3)
                    NotValid("PLTE: invalid");
                s.CheckCriticalChunk(tag, length); // a suggested palette of a colour file: ignored
                continue;
            }
            if (!s.ReadChunkData(tag, length, entries))
                NotValid("PLTE: CRC error");
            if ((s.colour & 2) == 0)
                continue; // ignored in a grey file
            if (length == 0)
                NotValid("PLTE: invalid palette");
            havePLTE = true;
            paletteCount = std::min<std::uint32_t>(length / 3, s.colour == 3 ? 1u << d : 256);
            for (std::uint32_t i = 0; i < paletteCount; ++i) {
                s.palette[4 * i + 0] = entries[3 * i + 2];
                s.palette[4 * i + 1] = entries[3 * i + 1];
                s.palette[4 * i + 2] = entries[3 * i + 0];
            }
            continue;
        }
        if (tag == ktRNS && !s.haveTransparency && length <= 256) {
            std::uint8_t data[256];
            const bool crcOk = s.ReadChunkData(tag, length, data);
            // Every fault of a tRNS chunk only makes libpng ignore it.
            if (!crcOk || (s.colour & 4) != 0)
                continue;
            const std::uint16_t mask = d == 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << d) - 1);
            if (s.colour == 3) {
                if (!havePLTE || length == 0 || length > paletteCount)
                    continue;
                for (std::uint32_t i = 0; i < length; ++i)
                    s.palette[4 * i + 3] = data[i];
                transparentCount = length;
                s.haveTransparency = true;
            } else if (s.colour == 0 && length == 2) {
                s.transparent[0] = BigEndian16(data) & mask;
                s.haveTransparency = true;
            } else if (s.colour == 2 && length == 6) {
                for (int i = 0; i < 3; ++i)
                    s.transparent[std::size_t(i)] = BigEndian16(data + 2 * i) & mask;
                s.haveTransparency = true;
            }
            continue;
        }
        if (IsCritical(tag))
            NotValid(TagText(tag) + ": unknown critical chunk");
        s.Skip(std::uint64_t(length) + 4); // ancillary: nothing here changes a pixel
    }
    if (s.colour == 3 && !havePLTE)
        NotValid("missing PLTE before IDAT");
    if (s.colour == 3) {
        for (std::uint32_t i = 0; i < 256; ++i) {
            if (i >= paletteCount)
                std::memset(s.palette.data() + 4 * i, 0, 3);
            if (i >= transparentCount)
                s.palette[4 * i + 3] = 0xFF;
        }
    }

    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    CheckPictureSize(width_, height_);
    const std::uint64_t leastRowData = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    if (leastRowData > kMaxDeflateRatio * s.file.Size())
        NotValid("the file is too short for " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels");
    if (interlaced)
        throw TextureError(ErrorCode::UnsupportedPicture, "PNG image is interlaced");
    hasAlpha_ = (s.colour & 4) != 0 || s.haveTransparency;

    // Sides of at most kMaxDimension: a row of 16-bit RGBA is at most 524,280 bytes.
    const std::size_t bits = std::size_t(width) * std::size_t(channels) * std::size_t(d);
    s.rowBytes = (bits + 7) / 8;
    s.pixelBytes = std::max<std::size_t>(1, std::size_t(channels) * std::size_t(d) / 8);
    s.unfilter = UnfilterFor(s.pixelBytes);
    s.window.resize(std::max(kWindowBytes, 2 * (1 + s.rowBytes)));
    s.current.assign(s.rowBytes, 0);
    s.previous.assign(s.rowBytes, 0);
    s.StartIdat(length);
    state_ = std::move(state);
}

void PngStreamReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                               std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || rowCount > height_ - firstRow)
        throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    if (rowCount == 0)
        return;
    if (!state_ || state_->failed || firstRow < state_->nextRow)
        Open(); // an earlier row: the rows are made forward only
    State& s = *state_;
    try {
        for (; s.nextRow < firstRow; ++s.nextRow)
            s.NextRow();
        for (std::int32_t i = 0; i < rowCount; ++i, ++s.nextRow) {
            s.NextRow();
            s.Expand(width_, dst + i * stride);
        }
        if (s.nextRow == height_ && !s.finished)
            s.Finish();
    } catch (const TextureError& e) {
        s.failed = true;
        if (e.Code() == ErrorCode::StreamRead) // a read that failed under us
            NotValid("the file ends too early");
        throw;
    }
}

std::unique_ptr<PictureReader> OpenPng(const fs::path& path)
{
    // The interlace byte of the IHDR chunk that must come first.
    bool interlaced = false;
    {
        BinaryFile file(path);
        std::uint8_t head[29];
        if (file.Size() >= sizeof head) {
            file.ReadAt(0, head, sizeof head);
            interlaced = HasPngSignature(head, 8) && BigEndian32(head + 12) == kIHDR && head[28] == 1;
        }
    }
    if (interlaced)
        return std::make_unique<PngReader>(path);
    return std::make_unique<PngStreamReader>(path);
}

#else

std::unique_ptr<PictureReader> OpenPng(const fs::path& path)
{
    return std::make_unique<PngReader>(path); // which says that this build reads no PNG files
}

#endif // TQX_HAVE_PNG

} // namespace tqx
