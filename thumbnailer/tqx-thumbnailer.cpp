// tqx-thumbnailer: the program of the desktop's thumbnailer entry for .tqx textures.
//
//   tqx-thumbnailer [-s SIZE] INPUT OUTPUT.png
//
// Writes a PNG of the texture whose longer side is SIZE pixels (128 when not given; at most 1024,
// the freedesktop cache's xx-large flavour: a larger SIZE gives 1024), with the aspect kept and
// never larger than the texture, each pixel the mean of its whole box of texels;
// RGBA when the texture carries alpha, RGB otherwise: the picture the viewer stores in the
// thumbnail cache for the same size (WriteTextureThumbnail). The texture is read a band of rows at
// a time, so memory follows the thumbnail's size, not the texture's. Any failure ends with exit
// status 1 and a message on standard error with the reason, so that file managers record the
// failure; a texture that cannot be read, or a PNG that cannot be written (a full disk), leaves no
// output file (or the one given as it was).
//
// The PNG goes into OUTPUT itself, rewritten in place, never renamed over it: a thumbnail service
// may create OUTPUT, keep it open and read the result through that descriptor. A symbolic link at
// OUTPUT is refused (WriteTextureThumbnail has the rule). It holds no
// Thumb::URI or Thumb::MTime: the service (GNOME's thumbnail factory, tumbler) knows the file's
// URI and writes those into the cache entry it makes of OUTPUT.

#include <charconv>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "FileError.h"
#include "TextureThumbnail.h"

namespace {

constexpr std::int32_t kDefaultSize = 128;

constexpr const char* kUsage = "usage: tqx-thumbnailer [-s SIZE] INPUT OUTPUT.png\n";

struct Arguments {
    std::int32_t size = kDefaultSize;
    std::filesystem::path input;
    std::filesystem::path output;
    bool help = false;
};

bool ParseArguments(int argc, char** argv, Arguments& args)
{
    std::vector<std::string_view> paths;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            args.help = true;
            return true;
        }
        if (arg == "-s" && i + 1 < argc) {
            // Digits only, 1 or more; any number above kLargestThumbnailSide (however many
            // digits) gives that side.
            const std::string_view value = argv[++i];
            std::uint64_t size = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), size);
            if (value.empty() || end != value.data() + value.size() ||
                (ec != std::errc() && ec != std::errc::result_out_of_range) || (ec == std::errc() && size < 1))
                return false;
            args.size = ec == std::errc() && size < std::uint64_t(tqx::kLargestThumbnailSide)
                            ? std::int32_t(size)
                            : tqx::kLargestThumbnailSide;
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
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (args.help) {
        std::fputs(kUsage, stdout);
        std::printf("Writes a PNG thumbnail of the texture INPUT into OUTPUT.png itself.\n"
                    "  -s SIZE  the thumbnail's longer side in pixels, never more than the texture's:\n"
                    "           128 when not given, at most %d (the freedesktop cache's xx-large\n"
                    "           size; a larger SIZE gives %d)\n"
                    "A symbolic link at OUTPUT.png is refused. When the thumbnail cannot be made or\n"
                    "written (a full disk), OUTPUT.png is left as it was. Exit status: 0 written,\n"
                    "1 failed (the reason on standard error), 2 wrong arguments.\n",
                    int(tqx::kLargestThumbnailSide), int(tqx::kLargestThumbnailSide));
        return 0;
    }
#ifdef SIGXFSZ
    // Past a file size limit the write fails with EFBIG and the old OUTPUT is kept, as on a full
    // disk, instead of the signal ending the program half-way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    try {
        tqx::WriteTextureThumbnail(args.input, args.output, args.size);
        return 0;
    } catch (const std::bad_alloc&) { // never the allocator's own text: ours, at the size asked for
        std::fprintf(stderr, "tqx-thumbnailer: %s: %s\n", tqx::PathText(args.input).c_str(),
                     tqx::NotEnoughMemoryError(args.size, args.size).what());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tqx-thumbnailer: %s: %s\n", tqx::PathText(args.input).c_str(), e.what());
        return 1;
    }
}
