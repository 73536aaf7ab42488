// The alpha every program handed a texture's picture must see, for the Wine check of the WIC
// decoder (.ci/wine-wic.sh), built for Linux against the texture library:
//   alpha_plane FILE.tqx OUT
// Writes Width * Height bytes to OUT, row by row from the top: each pixel's alpha by the one alpha
// rule (TexturePicture: 255 throughout for a layout without alpha bits and for a texture whose alpha
// bits are all 0); prints the pixel format a WIC decoder must give its frame, bgra32 when the layout
// has alpha bits, else bgr24, or "unrecognised" (and no plane) when the recognition rule
// (TextureSignature.h), by which WIC picks its decoder, does not know the file for a texture. Exits 1
// with the message when the texture is refused.

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <vector>

#include "TexturePicture.h"
#include "TextureSignature.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: alpha_plane FILE.tqx OUT\n");
        return 2;
    }
    try {
        std::ifstream in(argv[1], std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        if (!tqx::LooksLikeTexture(bytes.data(), bytes.size())) {
            std::printf("unrecognised\n");
            return 0;
        }
        tqx::TexturePicture picture{std::filesystem::path(argv[1])};
        const auto width = static_cast<std::size_t>(picture.Width());
        std::vector<std::uint8_t> row(width * 4);
        std::vector<std::uint8_t> plane;
        for (std::int32_t y = 0; y < picture.Height(); ++y) {
            picture.ReadRect(0, y, picture.Width(), 1, tqx::ByteOrder::Rgba, row.data(), 0);
            for (std::size_t x = 0; x < width; ++x)
                plane.push_back(row[4 * x + 3]);
        }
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
        std::printf("%s\n", picture.HasAlphaChannel() ? "bgra32" : "bgr24");
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
