#include "PngFile.h"

#ifdef TQX_HAVE_PNG
#include <png.h>
#endif

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <new>
#include <stdexcept>
#include <vector>

#include "AtomicFile.h"
#include "Limits.h"
#include "PngEncoder.h"
#include "FileError.h"
#include "TextureFormat.h"
#include "TextureReader.h"

namespace fs = std::filesystem;

namespace tqx {

#ifdef TQX_HAVE_PNG

namespace {

[[noreturn]] void NotValid(const std::string& what)
{
    throw tqx::FileError(tqx::ErrorCode::InvalidPicture, "PNG image is not valid: " + what);
}

} // namespace

// The file a PNG is written to and the encoder writing it.
struct PngWriteState {
    PngWriteState(const fs::path& target, IfExists ifExists) : file(target, {.ifExists = ifExists}) {}

    AtomicFile file;
    std::unique_ptr<PngEncoder> encoder;
    bool failed = false; // nothing more may be written
};

namespace {

// Runs `step`, which calls the encoder; a failure other than the file's own becomes "Cannot write
// file <target>: <what>" and drops the temporary file.
template <class Step>
void GuardedWrite(PngWriteState& s, const Step& step)
{
    std::string message;
    try {
        step();
        return;
    } catch (const FileError&) {
        s.failed = true; // the file has already dropped its temporary file
        throw;
    } catch (const std::runtime_error& e) {
        message = e.what();
    } catch (...) {
        s.failed = true;
        throw;
    }
    s.failed = true;
    const std::string text = "Cannot write file " + PathText(s.file.Target()) + ": " + message;
    try {
        s.file.Fail();
    } catch (const FileError&) {
    }
    throw FileError(ErrorCode::CannotWrite, text);
}

void OnPngWarning(png_structp, png_const_charp)
{
}

// Runs `step`, which calls libpng; false if libpng reported an error. Nothing in this frame or in
// `step` has a destructor for the jump to skip.
template <class Step>
bool Guarded(png_structp png, const Step& step)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    step();
    return true;
}

} // namespace

#endif // TQX_HAVE_PNG

void CheckPngPictureSize(std::int32_t width, std::int32_t height)
{
    tqx::CheckPictureSize(width, height);
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxHeldPixels)
        throw tqx::PictureSizeError(width, height, " is too large for PNG (at most " +
                                                       std::to_string(kMaxHeldPixels) + " pixels)");
}

bool HasPngSignature(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

#ifdef TQX_HAVE_PNG

// libpng's read state, where it reads and, for an interlaced file, the whole picture. Every call
// into libpng runs under Guarded; the read callback reports a short file through png_error.
struct PngReadState {
    PngReadState(BinaryFile& file, const std::uint8_t* head, std::size_t headSize)
        : file(file), head(head), headSize(headSize)
    {
    }
    ~PngReadState() { png_destroy_read_struct(&png, &info, nullptr); }
    PngReadState(const PngReadState&) = delete;
    PngReadState& operator=(const PngReadState&) = delete;

    // The next `size` bytes: those of the head already read from memory, the rest from the file.
    // False if the file ends first (or a read fails).
    bool Read(std::uint8_t* dst, std::size_t size) noexcept
    {
        if (size > file.Size() || offset > file.Size() - size)
            return false;
        if (offset < headSize) {
            const std::size_t part = std::min<std::size_t>(size, headSize - static_cast<std::size_t>(offset));
            std::memcpy(dst, head + offset, part);
            dst += part;
            size -= part;
            offset += part;
        }
        try {
            if (size > 0)
                file.ReadAt(offset, dst, size);
        } catch (const FileError&) {
            return false;
        }
        offset += size;
        return true;
    }

    BinaryFile& file;
    const std::uint8_t* head;
    std::size_t headSize;
    std::uint64_t offset = 0; // of the next byte libpng reads
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};
    bool failed = false;              // libpng's state is spent; `message` says why
    std::int32_t nextRow = 0;         // of a file read in rows: the next row libpng gives
    bool finished = false;            // the end of the file has been read and checked
    std::vector<std::uint8_t> picture; // of an interlaced file: every row, 4 * width bytes each
    std::vector<std::uint8_t> skipped; // a row read only to reach a later one
};

namespace {

[[noreturn]] void OnPngReadError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngReadState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s",
                  message && *message ? message : "unknown fault");
    png_longjmp(png, 1);
}

void OnPngRead(png_structp png, png_bytep data, std::size_t size)
{
    auto* state = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (!state->Read(data, size))
        png_error(png, "the file ends too early");
}

} // namespace

PngReader::PngReader(const fs::path& path) : file_(std::make_unique<BinaryFile>(path))
{
    Open();
}

PngReader::PngReader(std::unique_ptr<BinaryFile> file, const std::uint8_t* head, std::size_t headSize)
    : file_(std::move(file)), headSize_(std::min(headSize, sizeof head_))
{
    std::memcpy(head_, head, headSize_);
    Open();
}

PngReader::~PngReader() = default;

void PngReader::Open()
{
    state_.reset();
    const std::uint64_t fileSize = file_->Size();
    auto state = std::make_unique<PngReadState>(*file_, head_, headSize_);
    PngReadState& s = *state;
    s.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &s, OnPngReadError, OnPngWarning);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    if (!s.info)
        throw std::bad_alloc();
    png_set_read_fn(s.png, &s, OnPngRead);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0, interlace = 0;
    if (!Guarded(s.png, [&] {
            png_read_info(s.png, s.info);
            png_get_IHDR(s.png, s.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr,
                         nullptr);
        }))
        NotValid(s.message);
    // libpng itself refuses sides above 1,000,000, so both fit.
    width_ = static_cast<std::int32_t>(width);
    height_ = static_cast<std::int32_t>(height);
    CheckPictureSize(width_, height_);
    // The smallest rows a PNG of this size can have: one filter byte and one bit per pixel.
    const std::uint64_t leastRowData = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    if (leastRowData > kMaxDeflateRatio * fileSize)
        NotValid("the file is too short for " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels");
    const bool interlaced = interlace != PNG_INTERLACE_NONE;
    if (interlaced)
        CheckPngPictureSize(width_, height_);

    const bool hasTransparency = png_get_valid(s.png, s.info, PNG_INFO_tRNS) != 0;
    hasAlpha_ = (colorType & PNG_COLOR_MASK_ALPHA) != 0 || hasTransparency;
    std::size_t rowBytes = 0;
    // The samples as stored: no gamma or colour-space transform is asked for, so libpng applies
    // none. Palettes and short grey samples are expanded (bits repeated), a transparent colour or
    // palette alpha becomes an alpha channel, 16-bit samples keep their high byte.
    if (!Guarded(s.png, [&] {
            if (colorType == PNG_COLOR_TYPE_PALETTE)
                png_set_palette_to_rgb(s.png);
            if ((colorType & PNG_COLOR_MASK_COLOR) == 0 && bitDepth < 8)
                png_set_expand_gray_1_2_4_to_8(s.png);
            if (hasTransparency)
                png_set_tRNS_to_alpha(s.png);
            if (bitDepth == 16)
                png_set_strip_16(s.png);
            if ((colorType & PNG_COLOR_MASK_COLOR) == 0)
                png_set_gray_to_rgb(s.png);
            png_set_bgr(s.png);
            if (!hasAlpha_)
                png_set_filler(s.png, 0xFF, PNG_FILLER_AFTER);
            if (interlaced)
                png_set_interlace_handling(s.png);
            png_read_update_info(s.png, s.info);
            rowBytes = png_get_rowbytes(s.png, s.info);
        }))
        NotValid(s.message);
    if (rowBytes != std::size_t(width_) * 4)
        NotValid("unexpected row layout");

    if (interlaced) {
        // The one buffer as large as the picture: memory refused for it is the picture's fault.
        std::vector<png_bytep> rows;
        try {
            s.picture.resize(rowBytes * std::size_t(height_));
            rows.resize(static_cast<std::size_t>(height_));
        } catch (const std::bad_alloc&) {
            throw NotEnoughMemoryError(width_, height_);
        }
        for (std::size_t y = 0; y < rows.size(); ++y)
            rows[y] = s.picture.data() + y * rowBytes;
        if (!Guarded(s.png, [&] {
                png_read_image(s.png, rows.data());
                png_read_end(s.png, nullptr);
            }))
            NotValid(s.message);
        s.finished = true;
    } else {
        s.skipped.resize(rowBytes);
    }
    state_ = std::move(state);
}

void PngReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                         std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || rowCount > height_ - firstRow)
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    const std::size_t rowBytes = std::size_t(width_) * 4;
    if (state_ && !state_->picture.empty()) {
        for (std::int32_t i = 0; i < rowCount; ++i)
            std::memcpy(dst + i * stride, state_->picture.data() + std::size_t(firstRow + i) * rowBytes,
                        rowBytes);
        return;
    }
    if (rowCount == 0)
        return;
    if (!state_ || state_->failed || firstRow < state_->nextRow)
        Open(); // an earlier row: libpng reads forward only
    PngReadState& s = *state_;
    const bool ok = Guarded(s.png, [&s, firstRow, rowCount, dst, stride, this] {
        for (; s.nextRow < firstRow; ++s.nextRow)
            png_read_row(s.png, s.skipped.data(), nullptr);
        for (std::int32_t i = 0; i < rowCount; ++i, ++s.nextRow)
            png_read_row(s.png, dst + i * stride, nullptr);
        if (s.nextRow == height_ && !s.finished) {
            png_read_end(s.png, nullptr);
            s.finished = true;
        }
    });
    if (!ok) {
        s.failed = true;
        NotValid(s.message);
    }
}

PngWriter::PngWriter(const fs::path& target, std::int32_t width, std::int32_t height, bool withAlpha,
                     IfExists ifExists, int level)
    : width_(width), height_(height), bytesPerPixel_(withAlpha ? 4 : 3)
{
    CheckPngPictureSize(width, height);
    if (level < kFastestPngLevel || level > kSmallestPngLevel)
        throw std::invalid_argument("No PNG level " + std::to_string(level));
    state_ = std::make_unique<PngWriteState>(target, ifExists);
    PngWriteState& s = *state_;
    GuardedWrite(s, [&] {
        if (width == 0 || height == 0)
            throw std::runtime_error("a PNG has at least one pixel each way");
        s.encoder = std::make_unique<PngEncoder>(s.file, width, height, withAlpha ? PngSource::Bgra : PngSource::Bgr,
                                                 level);
    });
}

PngWriter::~PngWriter() = default;

void PngWriter::WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride)
{
    PngWriteState& s = *state_;
    if (s.failed || rowCount < 0 || rowCount > height_ - rowsWritten_)
        s.file.Fail();
    if (rowCount == 0)
        return;
    GuardedWrite(s, [&] { s.encoder->AddRows(rows, rowCount, stride); });
    rowsWritten_ += rowCount;
}

void PngWriter::Commit()
{
    PngWriteState& s = *state_;
    if (s.failed || rowsWritten_ != height_ || !s.encoder)
        s.file.Fail();
    GuardedWrite(s, [&] { s.encoder->Finish(); });
    s.encoder.reset();
    s.file.Commit();
}

#else

namespace {

[[noreturn]] void NoPng()
{
    throw tqx::FileError(tqx::ErrorCode::UnsupportedPicture, "PNG files are not supported by this build of tqxconv (no libpng)");
}

} // namespace

struct PngReadState {
};

PngReader::PngReader(const fs::path&)
{
    NoPng();
}

PngReader::PngReader(std::unique_ptr<BinaryFile>, const std::uint8_t*, std::size_t)
{
    NoPng();
}

PngReader::~PngReader() = default;

void PngReader::Open()
{
    NoPng();
}

void PngReader::ReadRows(std::int32_t, std::int32_t, std::uint8_t*, std::ptrdiff_t)
{
    NoPng();
}

struct PngWriteState {
};

PngWriter::PngWriter(const fs::path&, std::int32_t width, std::int32_t height, bool withAlpha, IfExists, int)
    : width_(width), height_(height), bytesPerPixel_(withAlpha ? 4 : 3)
{
    NoPng();
}

PngWriter::~PngWriter() = default;

void PngWriter::WriteRows(const std::uint8_t*, std::int32_t, std::ptrdiff_t)
{
    NoPng();
}

void PngWriter::Commit()
{
    NoPng();
}

#endif // TQX_HAVE_PNG

} // namespace tqx
