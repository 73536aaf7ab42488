#pragma once

// Textures in and out of GIMP's images, a band of rows at a time.

#include <libgimp/gimp.h>

#include <filesystem>

#include "ExportOptions.h"

namespace tqxgimp {

// A new RGB image of the texture at `path`, RGBA where its layout has alpha (tqx::HasAlpha), with
// one layer: colour as the viewer converts it, alpha by tqx::AlphaOf. `name` is the image's file
// name in GIMP. Throws tqx::FileError; on failure no image is left behind.
gint32 LoadTextureImage(const std::filesystem::path& path, const char* name);

// Writes the drawable as a texture of the options' layout, dithered or not, of their version:
// the drawable's pixels as 8-bit R'G'B'A (opaque where it has no alpha), the same bytes the
// converter encodes from a picture of those pixels. The options must pass CheckOptions. Throws
// tqx::FileError; a failure leaves the old file or none.
void ExportTexture(gint32 drawable, const std::filesystem::path& path, const ExportOptions& options);

} // namespace tqxgimp
