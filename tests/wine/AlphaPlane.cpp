// The alpha every program handed a texture's picture must see, for the Wine check of the WIC
// decoder (.ci/wine-wic.sh), built for Linux against the texture library:
//   alpha_plane FILE.tqx OUT
// Writes Width * Height bytes to OUT, row by row from the top: each pixel's alpha by the one alpha
// rule (255 throughout for a layout without alpha bits); prints the pixel format a WIC decoder must
// give its frame by the same rule, bgra32 or bgr24. Exits 1 with the reader's message when the
// texture is refused.

#include <cstdio>
#include <exception>
#include <vector>

#include "FileError.h"
#include "TextureReader.h"
#include "TextureWords.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: alpha_plane FILE.tqx OUT\n");
        return 2;
    }
    try {
        tqx::TextureReader reader{std::filesystem::path(argv[1])};
        const auto width = static_cast<std::size_t>(reader.Width());
        const auto height = static_cast<std::size_t>(reader.Height());
        std::vector<std::uint8_t> plane(width * height);
        if (!plane.empty())
            tqx::ReadAlphaPlane(reader, plane.data(), static_cast<std::ptrdiff_t>(width));
        FILE* out = std::fopen(argv[2], "wb");
        if (!out) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        const bool written = std::fwrite(plane.data(), 1, plane.size(), out) == plane.size();
        if (std::fclose(out) != 0 || !written) {
            std::fprintf(stderr, "cannot write %s\n", argv[2]);
            return 1;
        }
        std::printf("%s\n", tqx::HasAlpha(reader.Channels()) ? "bgra32" : "bgr24");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
