#include "TextureThumbnail.h"

#include <fstream>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "PictureFile.h"
#include "ScaledRows.h"
#include "FileError.h"
#include "TextureReader.h"

namespace tqx {

namespace {

// A folder of our own in the system's temporary folder, removed with what it holds.
class TempFolder {
public:
    TempFolder()
    {
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        std::random_device random;
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate = base / ("tqx-thumbnailer-" + std::to_string(random()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                path_ = candidate;
                // The thumbnail of a private texture stays private while it is there.
                std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
                return;
            }
        }
        throw FileError(ErrorCode::CannotCreate,
                                "Cannot create folder " + PathText(base / "tqx-thumbnailer-*"));
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Copies the finished file into `target`, opened for writing and truncated, so that the target
// keeps its inode and whoever holds it open reads the new bytes.
void CopyInto(const std::filesystem::path& source, const std::filesystem::path& target)
{
    std::ifstream in(source, std::ios::binary);
    if (!in)
        throw FileError(ErrorCode::CannotOpen, CannotOpenFileMessage(PathText(source)));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw FileError(ErrorCode::CannotCreate, CannotCreateFileMessage(PathText(target)));
    std::vector<char> chunk(64 * 1024);
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        if (in.gcount() > 0 && !out.write(chunk.data(), in.gcount()))
            break;
    }
    out.close();
    if (in.bad() || !out)
        throw FileError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target));
}

} // namespace

void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest)
{
    TextureReader reader(input);
    const PictureSize size = FitWithin({reader.Width(), reader.Height()}, longest);
    if (size.Width < 1 || size.Height < 1)
        throw PictureSizeError(size.Width, size.Height, " has no thumbnail");
    const auto width = static_cast<std::size_t>(size.Width);
    std::vector<std::uint8_t> bgr(width * 3 * std::size_t(size.Height));
    ReadScaledRows(reader, size, ByteOrder::Bgr, bgr.data(), std::ptrdiff_t(width * 3));
    // Encoded whole before the output is touched, so a failure leaves the output as it was.
    const TempFolder temp;
    const std::filesystem::path png = temp.Path() / "thumbnail.png";
    WritePicture(PictureFormat::Png, png, size.Width, size.Height, bgr.data(), std::ptrdiff_t(width * 3));
    CopyInto(png, output);
}

} // namespace tqx
