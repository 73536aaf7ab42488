#include "PngFile.h"

#ifdef TQX_HAVE_PNG
#include <png.h>
#endif

#include <cstdio>
#include <cstring>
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

    png.image.format = PNG_FORMAT_BGRA;
    // A 16-bit file that states no colour space is taken as sRGB, like an 8-bit one, rather than
    // as linear light: each channel then keeps its top byte (rounded), as an editor showed it.
    png.image.flags |= PNG_IMAGE_FLAG_16BIT_sRGB;
    PngPicture picture;
    picture.Width = width;
    picture.Height = height;
    // Left uninitialised: libpng fills every byte, and pages it never reaches cost nothing.
    picture.Pixels = std::make_unique_for_overwrite<std::uint8_t[]>(
        static_cast<std::size_t>(std::uint64_t(width) * std::uint64_t(height) * 4));
    if (!png_image_finish_read(&png.image, nullptr, picture.Pixels.get(), width * 4, nullptr))
        NotValid(png.Message());
    return picture;
}

void WritePng(const fs::path& target, std::int32_t width, std::int32_t height,
              const std::uint8_t* topRow, std::ptrdiff_t stride)
{
    CheckPngPictureSize(width, height);

    Image png;
    png.image.width = static_cast<png_uint_32>(width);
    png.image.height = static_cast<png_uint_32>(height);
    png.image.format = PNG_FORMAT_BGR;
    // The largest the file can become; only the pages the compressed stream reaches are touched.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(png.image);
    auto memory = std::make_unique_for_overwrite<std::uint8_t[]>(size);
    if (!png_image_write_to_memory(&png.image, memory.get(), &size, 0, topRow,
                                   static_cast<png_int_32>(stride), nullptr))
        throw tqx::TextureError(tqx::ErrorCode::CannotWrite, "Cannot write file " + tqx::PathText(target) + ": " + png.Message());

    tqx::AtomicFile file(target);
    file.Write(memory.get(), size);
    file.Commit();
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

void WritePng(const fs::path&, std::int32_t, std::int32_t, const std::uint8_t*, std::ptrdiff_t)
{
    NoPng();
}

#endif // TQX_HAVE_PNG

} // namespace tqx
