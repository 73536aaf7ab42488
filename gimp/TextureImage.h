#pragma once

// Textures in and out of GIMP's images, a band of rows at a time.

#include <libgimp/gimp.h>

#include <cstdint>
#include <filesystem>

#include "ExportOptions.h"

namespace tqxgimp {

// A new RGB image of the texture at `path`, RGBA where its layout has alpha bits, with one layer:
// the texture's picture (tqx::TexturePicture: colour as the viewer converts it, alpha by the one
// alpha rule). `name` is the image's file name in GIMP. The image keeps the texture's layout and
// version as its own export options (KeepImageOptions, TextureOptions), so an export offers them
// again. Throws tqx::FileError (a texture without pixels too: GIMP has no empty images); on failure
// no image is left behind.
gint32 LoadTextureImage(const std::filesystem::path& path, const char* name);

// A thumbnail of a texture, and what the full image would be.
struct TextureThumbnail {
    gint32 Image = -1;      // an image of one layer
    std::int32_t Width = 0; // the texture's own size
    std::int32_t Height = 0;
    GimpImageType Type = GIMP_RGB_IMAGE; // of LoadTextureImage's layer
};

// The longest side a thumbnail is made with, whatever is asked: GIMP asks for 128 or 256 pixels,
// and the picture is made whole in memory.
inline constexpr std::int32_t kLargestThumbnailSide = 1024;

// The texture's picture at tqx::FitWithin its size and `longest` (at most kLargestThumbnailSide),
// from tqx::ReadScaledRows: box means, RGBA when it carries alpha by the one alpha rule and RGB
// otherwise, as the desktop's thumbnailer makes it. `longest` must be at least 1. Throws
// tqx::FileError as LoadTextureImage does; on failure no image is left behind.
TextureThumbnail LoadTextureThumbnail(const std::filesystem::path& path, std::int32_t longest);

// Writes the drawable as a texture of the options' layout, dithered or not, of their version:
// the drawable's pixels as 8-bit R'G'B'A (opaque where it has no alpha), the same bytes the
// converter encodes from a picture of those pixels. The options must pass CheckOptions. Throws
// tqx::FileError; a failure leaves the old file or none.
void ExportTexture(gint32 drawable, const std::filesystem::path& path, const ExportOptions& options);

} // namespace tqxgimp
