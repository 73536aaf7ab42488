#include "PictureReader.h"

#include <algorithm>
#include <fstream>
#include <string>
#include <system_error>

#include "BmpReader.h"
#include "PngFile.h"
#include "PngStreamReader.h"
#include "TextureError.h"

namespace fs = std::filesystem;

namespace tqx {

namespace {

bool IsPngFile(const fs::path& path)
{
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) // the BMP reader says it cannot open it
        return false;
    std::uint8_t head[8] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0));
    if (HasPngSignature(head, got))
        return true;
    if (got >= 2 && head[0] == 'B' && head[1] == 'M')
        return false;
    std::string ext = PathText(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return ext == ".PNG";
}

} // namespace

std::unique_ptr<PictureReader> OpenPicture(const fs::path& path)
{
    if (IsPngFile(path))
        return OpenPng(path);
    return std::make_unique<BmpReader>(path);
}

} // namespace tqx
