#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>

#include "BinaryFile.h"
#include "PictureReader.h"
#include "PngHeader.h"

namespace tqx {

// Reads a non-interlaced PNG file a row at a time with our own chunk walk, inflater (Inflater.h)
// and unfiltering, the rows as PngReader gives them: 8-bit BGRA, opaque where the file has no
// alpha, samples as stored (no gamma, chromaticity, sRGB or ICC chunk changes a pixel), fewer bits
// widened by repeating them, 16-bit samples by their high byte, a palette index past the palette
// opaque black. Its verdicts are libpng's: the same files are refused, those that libpng only warns
// about are read (a damaged CRC of an ancillary chunk, which is then ignored; a bad tRNS, ignored;
// compressed data or IDAT chunks past the picture's rows; a damaged checksum after the last row).
// Only the inflater's window, a read buffer and a few rows are held, whatever the picture's size.
// Rows are decoded as they are asked for, so rows asked for in order cost one pass; asking for an
// earlier row starts the file over.
// Throws tqx::FileError: "Cannot open file <path>", "Picture size W x H is not supported",
// "PNG image is not valid: <what>" (also from ReadRows, for damage found further on; the rest of the
// file is walked and checked when the last row is read), and for an interlaced file "PNG image is
// interlaced" (ErrorCode::UnsupportedPicture: OpenPicture gives those files to PngReader).
class PngStreamReader final : public PictureReader {
public:
    explicit PngStreamReader(const std::filesystem::path& path);
    // The open `file`, whose signature and IHDR chunk ReadPngHeader has read into `header` without
    // a fault: the rest is read from the chunk after IHDR on.
    PngStreamReader(std::unique_ptr<BinaryFile> file, const PngHeader& header);
    ~PngStreamReader() override;
    PngStreamReader(const PngStreamReader&) = delete;
    PngStreamReader& operator=(const PngStreamReader&) = delete;

    std::int32_t Width() const override { return width_; }
    std::int32_t Height() const override { return height_; }
    bool HasAlpha() const override { return hasAlpha_; }
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override;

    struct State;

private:
    void CheckHeaderAndStart();
    // A walk from the chunk after IHDR through the chunks before the image data, ready for row 0.
    void Start();

    std::unique_ptr<BinaryFile> file_;
    PngHeader header_;
    std::unique_ptr<State> state_;
    std::int32_t width_ = 0;
    std::int32_t height_ = 0;
    bool hasAlpha_ = false;
};

} // namespace tqx
