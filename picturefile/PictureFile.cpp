#include "PictureFile.h"

#include <string>

#include "BmpWriter.h"
#include "PngFile.h"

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
                                                   std::int32_t width, std::int32_t height)
{
    if (format == PictureFormat::Png)
        return std::make_unique<PngWriter>(target, width, height);
    return std::make_unique<BmpWriter>(target, width, height);
}

void CheckWritableSize(PictureFormat format, std::int32_t width, std::int32_t height)
{
    if (format == PictureFormat::Png)
        CheckPngPictureSize(width, height);
    else
        BmpWriter::CheckSize(width, height);
}

void WritePicture(PictureFormat format, const std::filesystem::path& target, std::int32_t width,
                  std::int32_t height, const std::uint8_t* topRow, std::ptrdiff_t stride)
{
    const std::unique_ptr<PictureWriter> writer = CreatePictureWriter(format, target, width, height);
    if (height > 0) {
        if (writer->Order() == RowOrder::BottomFirst)
            writer->WriteRows(topRow + std::ptrdiff_t(height - 1) * stride, height, -stride);
        else
            writer->WriteRows(topRow, height, stride);
    }
    writer->Commit();
}

} // namespace tqx
