#pragma once

// The one PNG encoder: the window's Save as PNG and tqxconv's PNG output (PngWriter) and the
// thumbnails' PNG (EncodeThumbnailPng) all write through PngEncoder, so the same picture gives the
// same file whoever writes it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ByteSink.h"

namespace tqx {

// How hard the image data is compressed: kFastestPngLevel (the default) to kSmallestPngLevel.
// Levels 1 to 3 find matches in a small hash (ISA-L's levels 1 to 3 where the build has ISA-L;
// otherwise zlib's run-length matches for 1, zlib's levels 2 and 3 for the others); 4 to 9 are
// zlib's levels 4 to 9, 9 the slowest and the smallest file of a picture with smooth areas (on
// noise the levels differ by a few per cent either way). Every level gives the same pixels.
constexpr int kFastestPngLevel = 1;
constexpr int kSmallestPngLevel = 9;
constexpr int kDefaultPngLevel = kFastestPngLevel;

// A text chunk. Keyword: 1 to 79 printable ASCII characters, no space at either end and no two in
// a row. Text: UTF-8 without NUL bytes; written as tEXt when it is ASCII (as the thumbnail cache's
// Thumb::URI, a URI, and Thumb::MTime, digits, always are: readers of the cache such as GIO look
// for them in tEXt only), otherwise as an uncompressed iTXt.
struct PngText {
    std::string Keyword;
    std::string Text;
};

// The bytes of a row as the encoder is given them, and what it writes: 8-bit RGB from blue-green-red
// (Bgr) or from red-green-blue-alpha whose alpha is not read (Rgbx), 8-bit RGBA from
// blue-green-red-alpha (Bgra) or red-green-blue-alpha (Rgba).
enum class PngSource { Bgr, Bgra, Rgbx, Rgba };

struct PngBand;

// Writes a PNG to `sink` as its rows come, top row first: the signature, IHDR (8-bit RGB or RGBA,
// not interlaced), an sRGB chunk and `texts` at once, then the image data, then IEND. Each row takes
// whichever of the five filters leaves the smallest sum of absolute byte values. The filtered rows
// are deflated in bands of about 512 KiB, each a deflate stream of its own ended by a sync flush
// and all of them one zlib stream (their Adler-32s combined), so bands are filtered and deflated
// on up to `threads` threads (0: one per core, at most 4) while the next band is gathered; a
// picture of one band is done on the caller's thread. The bands do not depend on the number of
// threads, so neither does the file. At most threads + 1 bands are held.
// Throws std::invalid_argument for a side outside 1..65535, a level outside
// kFastestPngLevel..kSmallestPngLevel, or a text chunk as above does not allow; the sink's
// FileError; std::runtime_error if the compressor fails; std::bad_alloc.
class PngEncoder {
public:
    PngEncoder(ByteSink& sink, std::int32_t width, std::int32_t height, PngSource source,
               int level = kDefaultPngLevel, std::span<const PngText> texts = {}, int threads = 0);
    ~PngEncoder(); // waits for the bands in progress
    PngEncoder(const PngEncoder&) = delete;
    PngEncoder& operator=(const PngEncoder&) = delete;

    // `count` rows, row i at rows + i * stride; throws std::logic_error past the picture's height.
    void AddRows(const std::uint8_t* rows, std::int32_t count, std::ptrdiff_t stride);
    // After the last row: the rest of the image data and IEND. Throws std::logic_error when rows
    // are missing.
    void Finish();

private:
    struct InFlight;
    void StartBand();
    void SendBand();
    void WriteBand(PngBand& band);

    ByteSink& sink_;
    std::int32_t width_;
    std::int32_t height_;
    PngSource source_;
    int level_;
    int threads_;
    std::size_t rowBytes_;        // of a row as written, without its filter byte
    std::int32_t bandRows_;       // rows of a full band
    std::int32_t rowsAdded_ = 0;
    std::uint32_t adler_ = 1;     // of the bands written so far
    bool headerWritten_ = false;  // the zlib header, before the first band's data
    std::vector<std::uint8_t> previous_; // the last row given, as written: the next band's row above
    std::unique_ptr<PngBand> filling_;
    std::deque<std::unique_ptr<InFlight>> inFlight_;
};

// The PNG chunk of `type` around `size` bytes at `data`, written to `sink`, its CRC over the type
// and the data.
void WritePngChunk(ByteSink& sink, const char* type, const std::uint8_t* data, std::size_t size);

} // namespace tqx
