#include "PictureFile.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "BinaryFile.h"
#include "BmpReader.h"
#include "BmpWriter.h"
#include "PngFile.h"
#include "PngHeader.h"
#include "PngStreamReader.h"

namespace tqx {

namespace {

#ifdef _WIN32
constexpr bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }
#else
constexpr bool IsSeparator(char c) { return c == '/'; }
#endif

using string_type = std::filesystem::path::string_type;

// Where the extension of the file name at the end of `text` starts (its last "."), or text.size().
std::size_t ExtensionStart(const string_type& text)
{
    std::size_t nameStart = text.size();
    while (nameStart > 0 && !IsSeparator(text[nameStart - 1]))
        --nameStart;
    const std::size_t dot = text.rfind(string_type::value_type('.'));
    return dot != string_type::npos && dot >= nameStart ? dot : text.size();
}

// The start of a picture file that tells its kind and holds the headers of either.
constexpr std::size_t kPictureHeadSize = std::max(kBmpProbeSize, kPngHeadSize);

bool IsPng(const std::uint8_t* head, std::size_t size, const std::filesystem::path& path)
{
    if (HasPngSignature(head, size))
        return true;
    if (size >= 2 && head[0] == 'B' && head[1] == 'M')
        return false;
    return PictureFormatForName(path) == PictureFormat::Png;
}

} // namespace

const char* ExtensionOf(PictureFormat format)
{
    return format == PictureFormat::Png ? ".png" : ".bmp";
}

PictureFormat PictureFormatForName(const std::filesystem::path& path)
{
    const string_type& text = path.native();
    string_type ext = text.substr(ExtensionStart(text));
    for (auto& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<string_type::value_type>(c - 'a' + 'A');
    return ext == std::filesystem::path(".PNG").native() ? PictureFormat::Png : PictureFormat::Bmp;
}

std::filesystem::path OutputName(const std::filesystem::path& path, std::string_view extension)
{
    const string_type& text = path.native();
    std::filesystem::path out(text.substr(0, ExtensionStart(text)));
    out += std::string(extension);
    return out;
}

PictureKind KindOf(const std::filesystem::path& name)
{
    const string_type& text = name.native();
    string_type ext = text.substr(ExtensionStart(text));
    for (auto& c : ext)
        if (c >= 'a' && c <= 'z')
            c = static_cast<string_type::value_type>(c - 'a' + 'A');
    if (ext == std::filesystem::path(".TQX").native())
        return PictureKind::Texture;
    if (ext == std::filesystem::path(".BMP").native())
        return PictureKind::Bitmap;
    return PictureKind::None;
}

std::unique_ptr<PictureWriter> CreatePictureWriter(PictureFormat format, const std::filesystem::path& target,
                                                   std::int32_t width, std::int32_t height, bool withAlpha,
                                                   IfExists ifExists, int pngLevel)
{
    if (format == PictureFormat::Png)
        return std::make_unique<PngWriter>(target, width, height, withAlpha, ifExists, pngLevel);
    return std::make_unique<BmpWriter>(target, width, height, ifExists);
}

void CheckWritableSize(PictureFormat format, std::int32_t width, std::int32_t height)
{
    if (format == PictureFormat::Png)
        CheckPngPictureSize(width, height);
    else
        BmpWriter::CheckSize(width, height);
}

void WritePicture(PictureFormat format, const std::filesystem::path& target, std::int32_t width,
                  std::int32_t height, const std::uint8_t* topRow, std::ptrdiff_t stride, int bytesPerPixel)
{
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || (bytesPerPixel == 4 && format != PictureFormat::Png))
        throw std::invalid_argument("a " + std::string(ExtensionOf(format)) + " file cannot take " +
                                    std::to_string(bytesPerPixel) + "-byte pixels");
    const std::unique_ptr<PictureWriter> writer =
        CreatePictureWriter(format, target, width, height, bytesPerPixel == 4);
    if (height > 0) {
        if (writer->Order() == RowOrder::BottomFirst)
            writer->WriteRows(topRow + std::ptrdiff_t(height - 1) * stride, height, -stride);
        else
            writer->WriteRows(topRow, height, stride);
    }
    writer->Commit();
}

std::unique_ptr<PictureReader> OpenPicture(const std::filesystem::path& path)
{
    auto file = std::make_unique<BinaryFile>(path);
    std::uint8_t head[kPictureHeadSize];
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(file->Size(), sizeof head));
    file->ReadAt(0, head, size);
    if (!IsPng(head, size, path))
        return std::make_unique<BmpReader>(ReadBmpHead(std::move(file), head, size));
#ifdef TQX_HAVE_PNG
    PngHeader header;
    const PngHeaderFault fault = ReadPngHeader(head, size, header);
    if (fault != PngHeaderFault::None)
        ThrowPngHeaderFault(fault, header);
    // Interlaced rows come in seven passes over the picture, so libpng reads them whole; its own
    // verdicts on the header's fields are those the file then gets.
    if (header.interlace == 1)
        return std::make_unique<PngReader>(std::move(file), head, size);
    return std::make_unique<PngStreamReader>(std::move(file), header);
#else
    return std::make_unique<PngReader>(std::move(file), head, size); // which says that this build reads no PNG files
#endif
}

} // namespace tqx
