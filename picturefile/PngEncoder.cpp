#include "PngEncoder.h"

#include <stdexcept>

#include "FileError.h"
#include "Limits.h"

// Only builds that read PNG files (TQX_HAVE_PNG) have zlib.
#ifdef TQX_HAVE_PNG

#include <zlib.h>

#ifdef TQX_HAVE_ISAL
#include <isa-l/igzip_lib.h>
#endif

#include <algorithm>
#include <cstring>
#include <future>
#include <system_error>
#include <thread>

namespace tqx {

namespace {

// A band's filtered bytes: large enough that a band's start (a new window, a new Huffman block) is
// a small part of it, small enough that a few bands in flight hold little memory.
constexpr std::size_t kBandBytes = 512 * 1024;
// A chunk's data is at most 2^31 - 1 bytes; a text this long is no picture's.
constexpr std::size_t kMaxTextBytes = 1024 * 1024;
constexpr int kMaxThreads = 4;

void Put32(std::uint8_t* out, std::uint32_t v)
{
    out[0] = std::uint8_t(v >> 24);
    out[1] = std::uint8_t(v >> 16);
    out[2] = std::uint8_t(v >> 8);
    out[3] = std::uint8_t(v);
}

// The chunk of `type` around the pieces in order, its CRC over the type and the pieces.
void WriteChunk(ByteSink& sink, const char* type, std::initializer_list<std::span<const std::uint8_t>> pieces)
{
    std::size_t size = 0;
    for (const auto& piece : pieces)
        size += piece.size();
    if (size > 0x7FFFFFFFu)
        throw std::length_error("PNG chunk too long");
    std::uint8_t head[8];
    Put32(head, static_cast<std::uint32_t>(size));
    std::memcpy(head + 4, type, 4);
    uLong crc = crc32(0, head + 4, 4);
    for (const auto& piece : pieces)
        for (std::size_t done = 0; done < piece.size();) { // crc32 takes at most 4 GiB - 1 at once
            const auto part = static_cast<uInt>(std::min<std::size_t>(piece.size() - done, 1u << 30));
            crc = crc32(crc, piece.data() + done, part);
            done += part;
        }
    sink.Write(head, sizeof head);
    for (const auto& piece : pieces)
        if (!piece.empty())
            sink.Write(piece.data(), piece.size());
    std::uint8_t tail[4];
    Put32(tail, static_cast<std::uint32_t>(crc));
    sink.Write(tail, sizeof tail);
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
std::vector<std::uint8_t> TextChunkData(const PngText& text, bool& ascii)
{
    if (!IsKeyword(text.Keyword) || text.Text.size() > kMaxTextBytes ||
        text.Text.find('\0') != std::string::npos)
        throw std::invalid_argument("Not a PNG text chunk: " + text.Keyword);
    ascii = true;
    for (const char c : text.Text)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::vector<std::uint8_t> data(text.Keyword.begin(), text.Keyword.end());
    data.push_back(0);
    if (!ascii)
        data.insert(data.end(), {0, 0, 0, 0});
    data.insert(data.end(), text.Text.begin(), text.Text.end());
    return data;
}

// Row `src` as written: red-green-blue(-alpha).
void GatherRow(PngSource source, const std::uint8_t* src, std::uint8_t* dst, std::int32_t width)
{
    const auto n = static_cast<std::size_t>(width);
    switch (source) {
    case PngSource::Bgr:
        for (std::size_t i = 0; i < n; ++i, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
        break;
    case PngSource::Bgra:
        for (std::size_t i = 0; i < n; ++i, src += 4, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = src[3];
        }
        break;
    case PngSource::Rgbx:
        for (std::size_t i = 0; i < n; ++i, src += 4, dst += 3) {
            dst[0] = src[0];
            dst[1] = src[1];
            dst[2] = src[2];
        }
        break;
    case PngSource::Rgba:
        std::memcpy(dst, src, n * 4);
        break;
    }
}

inline int Abs(int v)
{
    return v < 0 ? -v : v;
}

// Paeth's predictor without branches: random pictures mispredict every branch.
inline int Paeth(int a, int b, int c)
{
    const int pa = Abs(b - c), pb = Abs(a - c), pc = Abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return pa <= pb && pa <= pc ? a : bc;
}

inline unsigned Cost(int residual)
{
    return static_cast<unsigned>(Abs(static_cast<std::int8_t>(static_cast<std::uint8_t>(residual))));
}

// The row filtered with `filter` into out[0] (the filter byte) and out[1..bytes].
void ApplyFilter(int filter, const std::uint8_t* row, const std::uint8_t* prev, std::size_t bytes,
                 std::size_t bpp, std::uint8_t* out)
{
    out[0] = static_cast<std::uint8_t>(filter);
    std::uint8_t* o = out + 1;
    const std::size_t head = std::min(bpp, bytes);
    switch (filter) {
    case 0:
        std::memcpy(o, row, bytes);
        break;
    case 1:
        std::memcpy(o, row, head);
        for (std::size_t i = bpp; i < bytes; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - row[i - bpp]);
        break;
    case 2:
        for (std::size_t i = 0; i < bytes; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < head; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - prev[i] / 2);
        for (std::size_t i = bpp; i < bytes; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - (unsigned(row[i - bpp]) + prev[i]) / 2);
        break;
    default:
        for (std::size_t i = 0; i < head; ++i) // the left and upper-left bytes are 0: Paeth is `up`
            o[i] = static_cast<std::uint8_t>(row[i] - prev[i]);
        for (std::size_t i = bpp; i < bytes; ++i)
            o[i] = static_cast<std::uint8_t>(row[i] - Paeth(row[i - bpp], prev[i], prev[i - bpp]));
        break;
    }
}

// The filter whose residuals, read as signed bytes, sum to the least in absolute value (the
// first of equals), as libpng chooses. But when every byte of the row and the row above is even,
// as in every picture of a texture (its samples' low bits are 0), Average is not taken: the other
// four keep the zero low bits in their residuals, so the deflater's Huffman codes need a bit less
// for each byte, and Average halves them away (on random words it was a fifth of the rows, 3% of
// the file). One pass for all five, nothing stored.
int ChooseFilter(const std::uint8_t* row, const std::uint8_t* prev, std::size_t bytes, std::size_t bpp)
{
    std::uint64_t cost[5] = {};
    unsigned bits = 0; // every byte of both rows or-ed
    const std::size_t head = std::min(bpp, bytes);
    for (std::size_t i = 0; i < head; ++i) {
        bits |= unsigned(row[i]) | prev[i];
        cost[0] += Cost(row[i]);
        cost[1] += Cost(row[i]);
        cost[2] += Cost(row[i] - prev[i]);
        cost[3] += Cost(row[i] - prev[i] / 2);
        cost[4] += Cost(row[i] - prev[i]);
    }
    // At most 128 a byte: a row's 2^18 bytes sum to below 2^25.
    unsigned none = 0, sub = 0, up = 0, average = 0, paeth = 0;
    for (std::size_t i = bpp; i < bytes; ++i) {
        const int x = row[i], a = row[i - bpp], b = prev[i], c = prev[i - bpp];
        bits |= unsigned(x | b);
        none += Cost(x);
        sub += Cost(x - a);
        up += Cost(x - b);
        average += Cost(x - ((a + b) >> 1));
        paeth += Cost(x - Paeth(a, b, c));
    }
    cost[0] += none;
    cost[1] += sub;
    cost[2] += up;
    cost[3] += average;
    cost[4] += paeth;
    int best = 0;
    for (int f = 1; f < 5; ++f)
        if (cost[f] < cost[best] && (f != 3 || (bits & 1) != 0))
            best = f;
    return best;
}

} // namespace

void WritePngChunk(ByteSink& sink, const char* type, const std::uint8_t* data, std::size_t size)
{
    WriteChunk(sink, type, {std::span<const std::uint8_t>(data, size)});
}

// A band of rows: gathered on the caller's thread, filtered and deflated on a worker.
struct PngBand {
    std::vector<std::uint8_t> rows;     // the row above the band, then its rows, as written
    std::int32_t count = 0;             // rows of the band
    bool last = false;                  // its deflate stream ends the image data
    std::vector<std::uint8_t> filtered; // count * (1 + rowBytes)
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;            // of `filtered`
};

namespace {

void Deflate(PngBand& band, int level)
{
    const std::size_t size = band.filtered.size();
    band.deflated.resize(size + size / 8 + 4096);
    std::size_t produced = 0;
#ifdef TQX_HAVE_ISAL
    if (level <= 3) {
        static constexpr std::uint32_t kLevelBuffer[4] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT,
                                                          ISAL_DEF_LVL3_DEFAULT};
        std::vector<std::uint8_t> levelBuffer(kLevelBuffer[level]);
        isal_zstream s;
        isal_deflate_init(&s);
        s.level = static_cast<std::uint32_t>(level);
        s.level_buf = levelBuffer.data();
        s.level_buf_size = kLevelBuffer[level];
        s.end_of_stream = band.last ? 1 : 0;
        s.flush = band.last ? NO_FLUSH : SYNC_FLUSH;
        s.next_in = band.filtered.data();
        s.avail_in = static_cast<std::uint32_t>(size);
        for (;;) {
            s.next_out = band.deflated.data() + produced;
            s.avail_out = static_cast<std::uint32_t>(band.deflated.size() - produced);
            if (isal_deflate(&s) != COMP_OK)
                throw std::runtime_error("Cannot compress the picture");
            produced = band.deflated.size() - s.avail_out;
            // A sync flush is complete once the input is taken and room is left after it.
            const bool done = band.last ? s.internal_state.state == ZSTATE_END
                                        : s.avail_in == 0 && (s.avail_out > 0 || s.internal_state.state == ZSTATE_NEW_HDR);
            if (done)
                break;
            band.deflated.resize(band.deflated.size() * 2);
        }
        band.deflated.resize(produced);
        band.adler = isal_adler32(1, band.filtered.data(), size);
        return;
    }
#endif
    // zlib: level 1 as run-length matches only, the others as they are.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, level == 1 ? Z_RLE : Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::bad_alloc();
    struct End {
        z_stream* z;
        ~End() { deflateEnd(z); }
    } end{&z};
    z.next_in = band.filtered.data();
    z.avail_in = static_cast<uInt>(size);
    for (;;) {
        z.next_out = band.deflated.data() + produced;
        z.avail_out = static_cast<uInt>(band.deflated.size() - produced);
        const int result = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
        if (result == Z_STREAM_ERROR)
            throw std::runtime_error("Cannot compress the picture");
        produced = band.deflated.size() - z.avail_out;
        if (band.last ? result == Z_STREAM_END : z.avail_in == 0 && z.avail_out > 0)
            break;
        band.deflated.resize(band.deflated.size() * 2);
    }
    band.deflated.resize(produced);
    band.adler = static_cast<std::uint32_t>(adler32(1, band.filtered.data(), static_cast<uInt>(size)));
}

void FilterAndDeflate(PngBand& band, std::size_t rowBytes, std::size_t bpp, int level)
{
    band.filtered.resize(std::size_t(band.count) * (rowBytes + 1));
    for (std::int32_t r = 0; r < band.count; ++r) {
        const std::uint8_t* prev = band.rows.data() + std::size_t(r) * rowBytes;
        const std::uint8_t* row = prev + rowBytes;
        ApplyFilter(ChooseFilter(row, prev, rowBytes, bpp), row, prev, rowBytes, bpp,
                    band.filtered.data() + std::size_t(r) * (rowBytes + 1));
    }
    Deflate(band, level);
}

} // namespace

struct PngEncoder::InFlight {
    std::unique_ptr<PngBand> band;
    std::future<void> done; // destroyed first: waits for the worker before the band goes
};

PngEncoder::PngEncoder(ByteSink& sink, std::int32_t width, std::int32_t height, PngSource source, int level,
                       std::span<const PngText> texts, int threads)
    : sink_(sink), width_(width), height_(height), source_(source), level_(level)
{
    if (width < 1 || height < 1 || width > kMaxDimension || height > kMaxDimension)
        throw std::invalid_argument("No PNG of " + std::to_string(width) + " x " + std::to_string(height));
    if (level < kFastestPngLevel || level > kSmallestPngLevel)
        throw std::invalid_argument("No PNG level " + std::to_string(level));
    const bool alpha = source == PngSource::Bgra || source == PngSource::Rgba;
    rowBytes_ = std::size_t(width) * (alpha ? 4 : 3); // below 2^18
    bandRows_ = static_cast<std::int32_t>(std::max<std::size_t>(1, kBandBytes / (rowBytes_ + 1)));
    const int cores = static_cast<int>(std::min(std::thread::hardware_concurrency(), unsigned(kMaxThreads)));
    threads_ = threads > 0 ? threads : std::max(1, cores);
    if (height <= bandRows_)
        threads_ = 1;
    std::vector<std::vector<std::uint8_t>> textData;
    std::vector<bool> textAscii;
    for (const PngText& text : texts) { // every text checked before a byte is written
        bool ascii = true;
        textData.push_back(TextChunkData(text, ascii));
        textAscii.push_back(ascii);
    }

    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    sink_.Write(kSignature, sizeof kSignature);
    std::uint8_t header[13] = {};
    Put32(header, std::uint32_t(width));
    Put32(header + 4, std::uint32_t(height));
    header[8] = 8;               // bits per sample
    header[9] = alpha ? 6 : 2;   // RGBA or RGB; compression, filter method and interlacing 0
    WritePngChunk(sink_, "IHDR", header, sizeof header);
    const std::uint8_t perceptual = 0;
    WritePngChunk(sink_, "sRGB", &perceptual, 1);
    for (std::size_t i = 0; i < textData.size(); ++i)
        WritePngChunk(sink_, textAscii[i] ? "tEXt" : "iTXt", textData[i].data(), textData[i].size());
    previous_.assign(rowBytes_, 0);
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::StartBand()
{
    filling_ = std::make_unique<PngBand>();
    const std::int32_t count = std::min(bandRows_, height_ - rowsAdded_);
    filling_->rows.resize(std::size_t(count + 1) * rowBytes_);
    std::memcpy(filling_->rows.data(), previous_.data(), rowBytes_);
}

void PngEncoder::AddRows(const std::uint8_t* rows, std::int32_t count, std::ptrdiff_t stride)
{
    if (count < 0 || count > height_ - rowsAdded_)
        throw std::logic_error("PNG rows past the picture's height");
    for (std::int32_t i = 0; i < count; ++i) {
        if (!filling_)
            StartBand();
        PngBand& band = *filling_;
        std::uint8_t* dst = band.rows.data() + std::size_t(band.count + 1) * rowBytes_;
        GatherRow(source_, rows + i * stride, dst, width_);
        ++band.count;
        ++rowsAdded_;
        if ((std::size_t(band.count) + 1) * rowBytes_ == band.rows.size()) {
            std::memcpy(previous_.data(), dst, rowBytes_);
            band.last = rowsAdded_ == height_;
            SendBand();
        }
    }
}

void PngEncoder::SendBand()
{
    auto flight = std::make_unique<InFlight>();
    flight->band = std::move(filling_);
    PngBand* band = flight->band.get();
    const std::size_t bpp = rowBytes_ / std::size_t(width_);
    if (threads_ > 1) {
        try {
            flight->done = std::async(std::launch::async, [band, rowBytes = rowBytes_, bpp, level = level_] {
                FilterAndDeflate(*band, rowBytes, bpp, level);
            });
        } catch (const std::system_error&) { // no thread to be had: this one does it
            threads_ = 1;
        }
    }
    if (!flight->done.valid()) {
        std::promise<void> now;
        FilterAndDeflate(*band, rowBytes_, bpp, level_);
        now.set_value();
        flight->done = now.get_future();
    }
    inFlight_.push_back(std::move(flight));
    // Bands are written in order: at most `threads_` in progress while the next is gathered, and
    // all of them once the last is sent.
    const std::size_t held = threads_ > 1 ? std::size_t(threads_) : 0;
    while (!inFlight_.empty() && (inFlight_.size() > held || inFlight_.back()->band->last)) {
        InFlight& oldest = *inFlight_.front();
        oldest.done.get();
        WriteBand(*oldest.band);
        inFlight_.pop_front();
    }
}

void PngEncoder::WriteBand(PngBand& band)
{
    static constexpr std::uint8_t kZlibHeader[2] = {0x78, 0x01}; // deflate, 32 KiB window
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, band.adler, static_cast<z_off_t>(band.filtered.size())));
    std::uint8_t trailer[4];
    Put32(trailer, adler_);
    WriteChunk(sink_, "IDAT",
               {std::span<const std::uint8_t>(kZlibHeader, headerWritten_ ? 0 : 2),
                std::span<const std::uint8_t>(band.deflated),
                std::span<const std::uint8_t>(trailer, band.last ? 4 : 0)});
    headerWritten_ = true;
    // The band's memory goes now, not when the encoder does.
    std::vector<std::uint8_t>().swap(band.filtered);
    std::vector<std::uint8_t>().swap(band.deflated);
}

void PngEncoder::Finish()
{
    if (rowsAdded_ != height_ || !inFlight_.empty() || filling_)
        throw std::logic_error("PNG rows missing");
    WritePngChunk(sink_, "IEND", nullptr, 0);
}

} // namespace tqx

#else // no zlib

namespace tqx {

struct PngBand {
};

struct PngEncoder::InFlight {
};

PngEncoder::PngEncoder(ByteSink& sink, std::int32_t width, std::int32_t height, PngSource source, int level,
                       std::span<const PngText>, int)
    : sink_(sink), width_(width), height_(height), source_(source), level_(level), threads_(1), rowBytes_(0),
      bandRows_(0)
{
    throw FileError(ErrorCode::UnsupportedPicture, "PNG files are not written by this build (no zlib)");
}

PngEncoder::~PngEncoder() = default;

void PngEncoder::AddRows(const std::uint8_t*, std::int32_t, std::ptrdiff_t)
{
}

void PngEncoder::Finish()
{
}

void WritePngChunk(ByteSink&, const char*, const std::uint8_t*, std::size_t)
{
}

} // namespace tqx

#endif // TQX_HAVE_PNG
