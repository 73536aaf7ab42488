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
#include "FileError.h"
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

constexpr std::uint32_t kIHDR = PngChunkTag("IHDR");
constexpr std::uint32_t kPLTE = PngChunkTag("PLTE");
constexpr std::uint32_t kIDAT = PngChunkTag("IDAT");
constexpr std::uint32_t kIEND = PngChunkTag("IEND");
constexpr std::uint32_t ktRNS = PngChunkTag("tRNS");

bool IsCritical(std::uint32_t tag)
{
    return (tag & 0x20000000u) == 0; // the first letter upper case
}

std::uint16_t BigEndian16(const std::uint8_t* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

[[noreturn]] void NotValid(const std::string& what)
{
    throw FileError(ErrorCode::InvalidPicture, "PNG image is not valid: " + what);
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
    // Reads `file` from `start` on.
    State(BinaryFile& file, std::uint64_t start) : file(file), bufferAt(start) {}

    BinaryFile& file;
    // The read buffer: file bytes [bufferAt, bufferAt + bufferEnd), the next unread at bufferPos.
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kReadBytes);
    std::uint64_t bufferAt;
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
        length = LoadBigEndian32(head);
        tag = LoadBigEndian32(head + 4);
        for (int i = 0; i < 4; ++i) {
            const int c = head[4 + i];
            if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
                NotValid("invalid chunk type");
        }
        if (length > kMaxChunkLength)
            NotValid(PngChunkName(tag) + ": chunk data is too large");
    }

    // A whole chunk's data, small enough to be held (IHDR, PLTE, tRNS); false if its CRC is wrong.
    bool ReadChunkData(std::uint32_t tag, std::uint32_t length, std::uint8_t* dst)
    {
        Read(dst, length);
        std::uint8_t crc[4];
        Read(crc, 4);
        std::uint8_t name[4] = {std::uint8_t(tag >> 24), std::uint8_t(tag >> 16), std::uint8_t(tag >> 8),
                                std::uint8_t(tag)};
        return Crc32(Crc32(0, name, 4), dst, length) == LoadBigEndian32(crc);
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
        if (crc != LoadBigEndian32(stored))
            NotValid(PngChunkName(tag) + ": CRC error");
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
            if (idatCrc != LoadBigEndian32(stored))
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
                NotValid(PngChunkName(tag) + ": out of place");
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

    // The chunks between IHDR and the first IDAT: the palette and the transparency taken, the
    // others checked or passed over as libpng does. The length of the first IDAT chunk.
    std::uint32_t ReadChunksBeforeData()
    {
        const int d = depth;
        std::uint32_t length = 0, tag = 0;
        std::uint32_t paletteCount = 0;
        std::uint32_t transparentCount = 0; // palette entries with their own alpha
        bool sawPLTE = false;  // of a colour file, even one whose PLTE is ignored
        bool havePLTE = false; // a palette was taken
        for (;;) {
            ReadChunkHeader(length, tag);
            if (tag == kIDAT)
                break;
            if (tag == kIEND)
                NotValid("IEND: no image data");
            if (tag == kIHDR)
                NotValid("IHDR: out of place");
            if (tag == kPLTE) {
                if (sawPLTE)
                    NotValid("PLTE: duplicate");
                sawPLTE = (colour & 2) != 0;
                std::uint8_t entries[3 * 256];
                if (length > sizeof entries || length % 3 != 0) {
                    if (colour == 3)
                        NotValid("PLTE: invalid");
                    CheckCriticalChunk(tag, length); // a suggested palette of a colour file: ignored
                    continue;
                }
                if (!ReadChunkData(tag, length, entries))
                    NotValid("PLTE: CRC error");
                if ((colour & 2) == 0)
                    continue; // ignored in a grey file
                if (length == 0)
                    NotValid("PLTE: invalid palette");
                havePLTE = true;
                paletteCount = std::min<std::uint32_t>(length / 3, colour == 3 ? 1u << d : 256);
                for (std::uint32_t i = 0; i < paletteCount; ++i) {
                    palette[4 * i + 0] = entries[3 * i + 2];
                    palette[4 * i + 1] = entries[3 * i + 1];
                    palette[4 * i + 2] = entries[3 * i + 0];
                }
                continue;
            }
            if (tag == ktRNS && !haveTransparency && length <= 256) {
                std::uint8_t data[256];
                const bool crcOk = ReadChunkData(tag, length, data);
                // Every fault of a tRNS chunk only makes libpng ignore it.
                if (!crcOk || (colour & 4) != 0)
                    continue;
                const std::uint16_t mask = d == 16 ? 0xFFFF : static_cast<std::uint16_t>((1u << d) - 1);
                if (colour == 3) {
                    if (!havePLTE || length == 0 || length > paletteCount)
                        continue;
                    for (std::uint32_t i = 0; i < length; ++i)
                        palette[4 * i + 3] = data[i];
                    transparentCount = length;
                    haveTransparency = true;
                } else if (colour == 0 && length == 2) {
                    transparent[0] = BigEndian16(data) & mask;
                    haveTransparency = true;
                } else if (colour == 2 && length == 6) {
                    for (int i = 0; i < 3; ++i)
                        transparent[std::size_t(i)] = BigEndian16(data + 2 * i) & mask;
                    haveTransparency = true;
                }
                continue;
            }
            if (IsCritical(tag))
                NotValid(PngChunkName(tag) + ": unknown critical chunk");
            Skip(std::uint64_t(length) + 4); // ancillary: nothing here changes a pixel
        }
        if (colour == 3 && !havePLTE)
            NotValid("missing PLTE before IDAT");
        if (colour == 3) {
            for (std::uint32_t i = 0; i < 256; ++i) {
                if (i >= paletteCount)
                    std::memset(palette.data() + 4 * i, 0, 3);
                if (i >= transparentCount)
                    palette[4 * i + 3] = 0xFF;
            }
        }
        return length;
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

namespace {

// Opens the file and reads its signature and IHDR chunk (one read); throws their first fault.
std::unique_ptr<BinaryFile> OpenPngFile(const fs::path& path, PngHeader& header)
{
    auto file = std::make_unique<BinaryFile>(path);
    std::uint8_t head[kPngHeadSize];
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), sizeof head));
    file->ReadAt(0, head, size);
    const PngHeaderFault fault = ReadPngHeader(head, size, header);
    if (fault != PngHeaderFault::None)
        ThrowPngHeaderFault(fault, header);
    return file;
}

} // namespace

PngStreamReader::PngStreamReader(const fs::path& path)
{
    file_ = OpenPngFile(path, header_);
    CheckHeaderAndStart();
}

PngStreamReader::PngStreamReader(std::unique_ptr<BinaryFile> file, const PngHeader& header)
    : file_(std::move(file)), header_(header)
{
    CheckHeaderAndStart();
}

void PngStreamReader::CheckHeaderAndStart()
{
    const PngHeaderFault fault = CheckPngHeader(header_, kPngMaxSide, kPngMaxSide);
    if (fault != PngHeaderFault::None)
        ThrowPngHeaderFault(fault, header_);
    Start();
}

PngStreamReader::~PngStreamReader() = default;

void PngStreamReader::Start()
{
    state_.reset();
    auto state = std::make_unique<State>(*file_, kPngHeadSize);
    State& s = *state;
    s.depth = header_.depth;
    s.colour = header_.colour;
    const std::uint32_t idatLength = s.ReadChunksBeforeData();

    const std::uint32_t width = header_.width;
    const std::uint32_t height = header_.height;
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    CheckPictureSize(width_, height_);
    const std::uint64_t leastRowData = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    if (leastRowData > kMaxDeflateRatio * file_->Size())
        NotValid("the file is too short for " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels");
    if (header_.interlace == 1)
        throw FileError(ErrorCode::UnsupportedPicture, "PNG image is interlaced");
    hasAlpha_ = (s.colour & 4) != 0 || s.haveTransparency;

    // Sides of at most kMaxDimension: a row of 16-bit RGBA is at most 524,280 bytes.
    const auto channels = static_cast<std::size_t>(PngChannels(header_));
    const std::size_t bits = std::size_t(width) * channels * std::size_t(s.depth);
    s.rowBytes = (bits + 7) / 8;
    s.pixelBytes = std::max<std::size_t>(1, channels * std::size_t(s.depth) / 8);
    s.unfilter = UnfilterFor(s.pixelBytes);
    s.window.resize(std::max(kWindowBytes, 2 * (1 + s.rowBytes)));
    s.current.assign(s.rowBytes, 0);
    s.previous.assign(s.rowBytes, 0);
    s.StartIdat(idatLength);
    state_ = std::move(state);
}

void PngStreamReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                               std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || rowCount > height_ - firstRow)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    if (rowCount == 0)
        return;
    if (!state_ || state_->failed || firstRow < state_->nextRow)
        Start(); // an earlier row: the rows are made forward only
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
    } catch (const FileError& e) {
        s.failed = true;
        if (e.Code() == ErrorCode::StreamRead) // a read that failed under us
            NotValid("the file ends too early");
        throw;
    }
}

#endif // TQX_HAVE_PNG

} // namespace tqx
