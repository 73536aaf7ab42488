#pragma once

// Textures in and out of GIMP's images, a band of rows at a time.

#include <libgimp/gimp.h>

#include <filesystem>

#include "ExportOptions.h"

namespace tqxgimp {

// A new RGB image of the texture at `path`, RGBA where its layout has alpha bits, with one layer:
// the texture's picture (tqx::TexturePicture: colour as the viewer converts it, alpha by the one
// alpha rule). `name` is the image's file name in GIMP. Throws tqx::FileError (a texture without
// pixels too: GIMP has no empty images); on failure no image is left behind.
gint32 LoadTextureImage(const std::filesystem::path& path, const char* name);

// Writes the drawable as a texture of the options' layout, dithered or not, of their version:
// the drawable's pixels as 8-bit R'G'B'A (opaque where it has no alpha), the same bytes the
// converter encodes from a picture of those pixels. The options must pass CheckOptions. Throws
// tqx::FileError; a failure leaves the old file or none.
void ExportTexture(gint32 drawable, const std::filesystem::path& path, const ExportOptions& options);

} // namespace tqxgimp
