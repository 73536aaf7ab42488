#pragma once

// The picture files the programs read and write, chosen by kind, and the rule that names an output
// after its input.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "AtomicFile.h"
#include "PictureReader.h"
#include "PictureWriter.h"
#include "PngEncoder.h"

namespace tqx {

enum class PictureFormat { Bmp, Png };

// ".bmp" or ".png".
const char* ExtensionOf(PictureFormat format);

// Png when the extension of `path`'s file name, upper-cased, is ".PNG"; Bmp for anything else.
PictureFormat PictureFormatForName(const std::filesystem::path& path);

// `path` with the extension of its file name replaced by `extension` (".bmp"), or `extension`
// appended to a file name without one. The extension runs from the file name's last "." on, so
// "a.b.tqx" gives "a.b.bmp" and ".tqx" gives ".bmp"; the folder part is never changed, even when it
// holds a ".".
std::filesystem::path OutputName(const std::filesystem::path& path, std::string_view extension);

enum class PictureKind { None, Texture, Bitmap };

// What the programs take the file `name` for, by its extension as OutputName finds it (from the file
// name's last "." on), upper-cased in ASCII: ".TQX" a texture, ".BMP" a bitmap, anything else
// (no "." in the file name included) neither. So ".tqx" is a texture and "x.tqx.bak" is nothing.
PictureKind KindOf(const std::filesystem::path& name);

// A writer of 24-bit pictures of `format` (3 bytes per pixel, blue-green-red): a BMP takes its rows
// bottom row first, a PNG top row first. With `withAlpha` a PNG writer takes 4 bytes per pixel,
// blue-green-red-alpha, and writes 8-bit RGBA; a BMP stays 24-bit whatever it says (the writer's
// BytesPerPixel() tells). The target is written by AtomicFile's write-target rule; with
// IfExists::Refuse an existing one is not replaced (OutputExists, here or at Commit). Throws
// FileError: the size error of CheckWritableSize, "Cannot create file <target>". A PNG's image data
// is compressed at `pngLevel` (PngEncoder.h).
std::unique_ptr<PictureWriter> CreatePictureWriter(PictureFormat format, const std::filesystem::path& target,
                                                   std::int32_t width, std::int32_t height,
                                                   bool withAlpha = false, IfExists ifExists = IfExists::Replace,
                                                   int pngLevel = kDefaultPngLevel);

// Throws the size error CreatePictureWriter would give for a picture of that size, without creating
// anything: "Picture size W x H is too large for a BMP file", or for PNG, the errors of
// CheckPngPictureSize.
void CheckWritableSize(PictureFormat format, std::int32_t width, std::int32_t height);

// Writes a whole picture, row 0 at `topRow` and rows `stride` bytes apart, each
// bytesPerPixel * width bytes of blue-green-red (3) or, for a PNG only, blue-green-red-alpha (4,
// written as RGBA), as a file of `format`, through CreatePictureWriter's writer. Through a
// temporary file: a failure leaves the old file, or none. Throws FileError, and
// std::invalid_argument for 4 bytes per pixel to a BMP or any count other than 3 and 4.
void WritePicture(PictureFormat format, const std::filesystem::path& target, std::int32_t width,
                  std::int32_t height, const std::uint8_t* topRow, std::ptrdiff_t stride,
                  int bytesPerPixel = 3);

// Opens a BMP (BmpReader) or a PNG (PngStreamReader for a non-interlaced one, read a row at a
// time; PngReader, libpng, for an interlaced one, held whole). The file is opened once and its
// start read once; the reader picked takes the open file and what was read of it. The kind is told
// by the file's signature; a file with neither signature is taken for a PNG if its extension,
// upper-cased, is .PNG (PictureFormatForName) and for a BMP otherwise, so that a damaged file gets
// the message of its kind.
// Throws FileError: "Cannot open file <path>", and the readers' own.
std::unique_ptr<PictureReader> OpenPicture(const std::filesystem::path& path);

} // namespace tqx
