// tqx-thumbnailer: the program of the desktop's thumbnailer entry for .tqx textures.
//
//   tqx-thumbnailer [-s SIZE] INPUT OUTPUT.png
//
// Writes a PNG of the texture whose longer side is SIZE pixels (128 when not given), with the
// aspect kept and never larger than the texture, each pixel the mean of its whole box of texels;
// RGBA when the texture carries alpha, RGB otherwise: the picture the viewer stores in the
// thumbnail cache for the same size (WriteTextureThumbnail). The texture is read a band of rows at
// a time, so memory follows the thumbnail's size, not the texture's. Any failure ends with exit
// status 1 and a message on standard error, so that file managers record the failure; a texture
// that cannot be read leaves no output file (or the one given as it was).
//
// The PNG goes into OUTPUT itself, truncated and rewritten, never renamed over it: a thumbnail
// service may create OUTPUT, keep it open and read the result through that descriptor. It holds no
// Thumb::URI or Thumb::MTime: the service (GNOME's thumbnail factory, tumbler) knows the file's
// URI and writes those into the cache entry it makes of OUTPUT.

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "FileError.h"
#include "TextureThumbnail.h"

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

} // namespace

int main(int argc, char** argv)
{
    Arguments args;
    if (!ParseArguments(argc, argv, args)) {
        std::fprintf(stderr, "usage: tqx-thumbnailer [-s SIZE] INPUT OUTPUT.png\n");
        return 2;
    }
    try {
        tqx::WriteTextureThumbnail(args.input, args.output, args.size);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqx-thumbnailer: %s: %s\n", tqx::PathText(args.input).c_str(), e.what());
        return 1;
    }
}
