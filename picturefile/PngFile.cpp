#include "PngFile.h"

#ifdef TQX_HAVE_PNG
#include <png.h>
#endif

#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <system_error>

#include "AtomicFile.h"
#include "TextureError.h"
#include "TextureFormat.h"
#include "TextureReader.h"

namespace fs = std::filesystem;

namespace tqx {

#ifdef TQX_HAVE_PNG

namespace {

// Deflate turns one compressed byte into at most 1032 bytes, so a file of n bytes can never hold
// more than 1032 * n bytes of rows.
constexpr std::uint64_t kMaxDeflateRatio = 1032;

// The simplified interface's state, freed on every path.
struct Image {
    Image()
    {
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
    }
    ~Image() { png_image_free(&image); }
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // libpng's own words, except for the short read of a file cut off too early.
    std::string Message() const
    {
        const std::string text = image.message;
        if (text == "Read Error")
            return "the file ends too early";
        return text.empty() ? "unknown fault" : text;
    }

    png_image image;
};

struct File {
    ~File()
    {
        if (f)
            std::fclose(f);
    }
    std::FILE* f = nullptr;
};

std::FILE* OpenForReading(const fs::path& path)
{
#ifdef _WIN32
    return _wfopen(path.c_str(), L"rb");
#else
    return std::fopen(path.c_str(), "rb");
#endif
}

[[noreturn]] void NotValid(const std::string& what)
{
    throw tqx::TextureError(tqx::ErrorCode::InvalidPicture, "PNG image is not valid: " + what);
}

} // namespace

// libpng's write state and the file it writes to. libpng reports its errors by longjmp, so every
// call into it runs under Guarded, and the callbacks below let no C++ exception pass through it.
struct PngWriteState {
    explicit PngWriteState(const fs::path& target) : file(target) {}
    ~PngWriteState() { png_destroy_write_struct(&png, &info); }
    PngWriteState(const PngWriteState&) = delete;
    PngWriteState& operator=(const PngWriteState&) = delete;

    AtomicFile file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char message[256] = {};          // libpng's last error
    std::exception_ptr writeError;   // the file's, when a write failed inside libpng
    bool failed = false;             // libpng's state is spent: nothing more may be written
};

namespace {

[[noreturn]] void OnPngError(png_structp png, png_const_charp message)
{
    auto* state = static_cast<PngWriteState*>(png_get_error_ptr(png));
    std::snprintf(state->message, sizeof state->message, "%s", message ? message : "");
    png_longjmp(png, 1);
}

void OnPngWarning(png_structp, png_const_charp)
{
}

void OnPngWrite(png_structp png, png_bytep data, std::size_t size)
{
    auto* state = static_cast<PngWriteState*>(png_get_io_ptr(png));
    bool failed = false;
    try {
        state->file.Write(data, size);
    } catch (...) {
        state->writeError = std::current_exception();
        failed = true;
    }
    if (failed) // outside the handler: the jump must not leave a C++ exception half caught
        png_error(png, "write failed");
}

void OnPngFlush(png_structp)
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
    if (std::uint64_t(width) * std::uint64_t(height) > kMaxPngPixels)
        throw tqx::PictureSizeError(width, height, " is too large for PNG (at most " +
                                                       std::to_string(kMaxPngPixels) + " pixels)");
}

bool HasPngSignature(const std::uint8_t* data, std::size_t size)
{
    static constexpr std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    return size >= 8 && std::memcmp(data, kSignature, 8) == 0;
}

PngReader::PngReader(const fs::path& path) : picture_(ReadPng(path))
{
}

void PngReader::ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                         std::ptrdiff_t stride)
{
    if (firstRow < 0 || rowCount < 0 || rowCount > picture_.Height - firstRow)
        throw TextureError(ErrorCode::StreamRead, kStreamReadError);
    const std::size_t rowBytes = std::size_t(picture_.Width) * 4;
    for (std::int32_t i = 0; i < rowCount; ++i)
        std::memcpy(dst + i * stride, picture_.Pixels.get() + std::size_t(firstRow + i) * rowBytes,
                    rowBytes);
}

#ifdef TQX_HAVE_PNG

PngPicture ReadPng(const fs::path& path)
{
    std::error_code ec;
    const std::uint64_t fileSize = fs::file_size(path, ec);
    File file;
    if (!ec && fs::is_regular_file(path, ec))
        file.f = OpenForReading(path);
    if (!file.f)
        throw tqx::TextureError(tqx::ErrorCode::CannotOpen, tqx::CannotOpenFileMessage(tqx::PathText(path)));

    Image png;
    if (!png_image_begin_read_from_stdio(&png.image, file.f))
        NotValid(png.Message());
    // libpng itself refuses sides above 1,000,000, so both fit.
    const auto width = static_cast<std::int32_t>(png.image.width);
    const auto height = static_cast<std::int32_t>(png.image.height);
    CheckPngPictureSize(width, height);
    // The smallest rows a PNG of this size can have: one filter byte and one bit per pixel.
    const std::uint64_t leastRowData = std::uint64_t(height) * (1 + (std::uint64_t(width) + 7) / 8);
    if (leastRowData > kMaxDeflateRatio * fileSize)
        NotValid("the file is too short for " + std::to_string(width) + " x " +
                 std::to_string(height) + " pixels");

    const bool hasAlpha = (png.image.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    png.image.format = PNG_FORMAT_BGRA;
    // A 16-bit file that states no colour space is taken as sRGB, like an 8-bit one, rather than
    // as linear light: each channel then keeps its top byte (rounded), as an editor showed it.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    PngPicture picture;
    picture.Width = width;
    picture.Height = height;
    picture.HasAlpha = hasAlpha;
    // Left uninitialised: libpng fills every byte, and pages it never reaches cost nothing.
    picture.Pixels = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::uint64_t(width) * std::uint64_t(height) * 4));
    if (!png_image_finish_read(&png.image, nullptr, picture.Pixels.get(), width * 4, nullptr))
        NotValid(png.Message());
    return picture;
}

PngWriter::PngWriter(const fs::path& target, std::int32_t width, std::int32_t height)
    : width_(width), height_(height)
{
    CheckPngPictureSize(width, height);
    state_ = std::make_unique<PngWriteState>(target);
    PngWriteState& s = *state_;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &s, OnPngError, OnPngWarning);
    if (s.png)
        s.info = png_create_info_struct(s.png);
    if (!s.info)
        s.file.Fail();
    png_set_write_fn(s.png, &s, OnPngWrite, OnPngFlush);
    // As libpng's simplified interface writes 8-bit BGR: RGB rows in sRGB, libpng's default
    // compression and filters, the channels swapped on the way.
    const bool ok = Guarded(s.png, [&s, width, height] {
        png_set_benign_errors(s.png, 0);
        png_set_IHDR(s.png, s.info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        png_set_sRGB(s.png, s.info, PNG_sRGB_INTENT_PERCEPTUAL);
        png_write_info(s.png, s.info);
        png_set_bgr(s.png);
    });
    if (!ok)
        Fail();
}

PngWriter::~PngWriter() = default;

void PngWriter::Fail()
{
    PngWriteState& s = *state_;
    s.failed = true;
    if (s.writeError)
        std::rethrow_exception(s.writeError); // the file has already dropped its temporary file
    const std::string message = "Cannot write file " + PathText(s.file.Target()) +
                                (s.message[0] ? std::string(": ") + s.message : std::string());
    try {
        s.file.Fail();
    } catch (const TextureError&) {
    }
    throw TextureError(ErrorCode::CannotWrite, message);
}

void PngWriter::WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride)
{
    PngWriteState& s = *state_;
    if (s.failed || rowCount < 0 || rowCount > height_ - rowsWritten_)
        s.file.Fail();
    const bool ok = Guarded(s.png, [&s, rows, rowCount, stride] {
        for (std::int32_t r = 0; r < rowCount; ++r)
            png_write_row(s.png, rows + r * stride);
    });
    if (!ok)
        Fail();
    rowsWritten_ += rowCount;
}

void PngWriter::Commit()
{
    PngWriteState& s = *state_;
    if (s.failed || rowsWritten_ != height_)
        s.file.Fail();
    if (!Guarded(s.png, [&s] { png_write_end(s.png, s.info); }))
        Fail();
    s.file.Commit();
}

#else

namespace {

[[noreturn]] void NoPng()
{
    throw tqx::TextureError(tqx::ErrorCode::UnsupportedPicture, "PNG files are not supported by this build of tqxconv (no libpng)");
}

} // namespace

PngPicture ReadPng(const fs::path&)
{
    NoPng();
}

struct PngWriteState {
};

PngWriter::PngWriter(const fs::path&, std::int32_t width, std::int32_t height)
    : width_(width), height_(height)
{
    NoPng();
}

PngWriter::~PngWriter() = default;

void PngWriter::Fail()
{
    NoPng();
}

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
