#include "ImageSource.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <system_error>

#include "BmpReader.h"
#include "PngFile.h"
#include "TextureError.h"

namespace fs = std::filesystem;

namespace tqx {

namespace {

class BmpSource final : public ImageSource {
public:
    explicit BmpSource(const fs::path& path) : reader_(path) {}

    std::int32_t Width() const override { return reader_.Width(); }
    std::int32_t Height() const override { return reader_.Height(); }
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override
    {
        reader_.ReadRows(firstRow, rowCount, dst, stride);
    }

private:
    tqx::BmpReader reader_;
};

class PngSource final : public ImageSource {
public:
    explicit PngSource(const fs::path& path) : picture_(ReadPng(path)) {}

    std::int32_t Width() const override { return picture_.Width; }
    std::int32_t Height() const override { return picture_.Height; }
    void ReadRows(std::int32_t firstRow, std::int32_t rowCount, std::uint8_t* dst,
                  std::ptrdiff_t stride) override
    {
        if (firstRow < 0 || rowCount < 0 || rowCount > picture_.Height - firstRow)
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        const std::size_t rowBytes = std::size_t(picture_.Width) * 4;
        for (std::int32_t i = 0; i < rowCount; ++i)
            std::memcpy(dst + i * stride, picture_.Pixels.get() + std::size_t(firstRow + i) * rowBytes,
                        rowBytes);
    }

private:
    PngPicture picture_;
};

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
    std::string ext = tqx::PathText(path.extension());
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c; });
    return ext == ".PNG";
}

} // namespace

std::unique_ptr<ImageSource> OpenImage(const fs::path& path)
{
    if (IsPngFile(path))
        return std::make_unique<PngSource>(path);
    return std::make_unique<BmpSource>(path);
}

} // namespace tqx
