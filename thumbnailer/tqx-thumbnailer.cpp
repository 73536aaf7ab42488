// tqx-thumbnailer: the program of the desktop's thumbnailer entry for .tqx textures.
//
//   tqx-thumbnailer [-s SIZE] INPUT OUTPUT.png
//
// Writes a PNG of the texture whose longer side is SIZE pixels (128 when not given), with the
// aspect kept and never larger than the texture. Only the rows the thumbnail needs are read, so
// time and memory follow the thumbnail's size, not the texture's. Any failure ends with exit status
// 1 and a message on standard error, so that file managers record the failure; a texture that
// cannot be read leaves no output file (or the one given as it was).
//
// The PNG goes into OUTPUT itself, truncated and rewritten, never renamed over it: a thumbnail
// service may create OUTPUT, keep it open and read the result through that descriptor.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "PictureFile.h"
#include "ScaledRows.h"
#include "TextureError.h"
#include "TextureReader.h"

namespace {

constexpr std::int32_t kDefaultSize = 128;

struct Arguments {
    std::int32_t size = kDefaultSize;
    std::filesystem::path input;
    std::filesystem::path output;
};

bool ParseArguments(int argc, char** argv, Arguments& args)
{
    std::vector<std::string_view> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-s" && i + 1 < argc) {
            const std::string_view value = argv[++i];
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), args.size);
            if (ec != std::errc() || end != value.data() + value.size() || args.size < 1)
                return false;
        } else {
            paths.push_back(arg);
        }
    }
    if (paths.size() != 2)
        return false;
    args.input = paths[0];
    args.output = paths[1];
    return true;
}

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
        throw tqx::TextureError(tqx::ErrorCode::CannotCreate,
                                "Cannot create folder " + tqx::PathText(base / "tqx-thumbnailer-*"));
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
        throw tqx::TextureError(tqx::ErrorCode::CannotOpen, tqx::CannotOpenFileMessage(tqx::PathText(source)));
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw tqx::TextureError(tqx::ErrorCode::CannotCreate, tqx::CannotCreateFileMessage(tqx::PathText(target)));
    std::vector<char> chunk(64 * 1024);
    while (in) {
        in.read(chunk.data(), std::streamsize(chunk.size()));
        if (in.gcount() > 0 && !out.write(chunk.data(), in.gcount()))
            break;
    }
    out.close();
    if (in.bad() || !out)
        throw tqx::TextureError(tqx::ErrorCode::CannotWrite, "Cannot write file " + tqx::PathText(target));
}

// The thumbnail as blue-green-red rows: the colour the viewer shows, alpha left out.
void WriteThumbnail(const Arguments& args)
{
    tqx::TextureReader reader(args.input);
    const tqx::PictureSize size = tqx::FitWithin({reader.Width(), reader.Height()}, args.size);
    if (size.Width < 1 || size.Height < 1)
        throw tqx::PictureSizeError(size.Width, size.Height, " has no thumbnail");
    const auto width = static_cast<std::size_t>(size.Width);
    std::vector<std::uint8_t> bgr(width * 3 * std::size_t(size.Height));
    tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Bgr, bgr.data(), std::ptrdiff_t(width * 3));
    // Encoded whole before the output is touched, so a failure leaves the output as it was.
    const TempFolder temp;
    const std::filesystem::path png = temp.Path() / "thumbnail.png";
    tqx::WritePicture(tqx::PictureFormat::Png, png, size.Width, size.Height, bgr.data(),
                      std::ptrdiff_t(width * 3));
    CopyInto(png, args.output);
}

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fprintf(stderr, "usage: tqx-thumbnailer [-s SIZE] INPUT OUTPUT.png\n");
        return 2;
    }
    try {
        WriteThumbnail(args);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqx-thumbnailer: %s: %s\n", tqx::PathText(args.input).c_str(), e.what());
        return 1;
    }
}
