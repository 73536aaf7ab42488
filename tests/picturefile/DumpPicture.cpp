// Prints a picture as the picture-file library reads it, for the fixture checks: "W H A" (A 1 if
// the file has alpha) on the first line, then the rows, top first, as blue-green-red-alpha bytes.
// The rows are read a few at a time, as the converter reads them. On failure: the message on
// standard error, exit status 1. With --libpng, a PNG file is read through libpng (PngReader) whatever
// its kind, so that the two PNG readers can be compared.

#include <algorithm>
#include <cstdio>
#include <exception>
#include <memory>
#include <string_view>
#include <vector>

#include "PictureFile.h"
#include "PictureReader.h"
#include "PngFile.h"

int main(int argc, char** argv)
{
    const bool libpng = argc == 3 && std::string_view(argv[1]) == "--libpng";
    if (argc != 2 && !libpng) {
        std::fprintf(stderr, "usage: dump_picture [--libpng] FILE\n");
        return 2;
    }
    const char* path = argv[argc - 1];
    try {
        const std::unique_ptr<tqx::PictureReader> reader =
            libpng ? std::make_unique<tqx::PngReader>(path) : tqx::OpenPicture(path);
        const std::int32_t width = reader->Width();
        const std::int32_t height = reader->Height();
        const std::size_t rowBytes = std::size_t(width) * 4;
        constexpr std::int32_t kBand = 3;
        std::vector<std::uint8_t> band(rowBytes * kBand);
        std::vector<std::uint8_t> all;
        for (std::int32_t y = 0; y < height; y += kBand) {
            const std::int32_t count = std::min(kBand, height - y);
            reader->ReadRows(y, count, band.data(), std::ptrdiff_t(rowBytes));
            all.insert(all.end(), band.begin(), band.begin() + std::ptrdiff_t(rowBytes * std::size_t(count)));
        }
        std::printf("%d %d %d\n", int(width), int(height), reader->HasAlpha() ? 1 : 0);
        std::fwrite(all.data(), 1, all.size(), stdout);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
