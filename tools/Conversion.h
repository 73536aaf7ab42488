#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>

#include "PictureCompare.h"
#include "PictureFile.h"
#include "TextureFormat.h"

namespace tqxconv {

// Creates the folders that outputs under -d need, one caller at a time, so that workers writing
// into the same new folder do not race each other.
class OutputFolders {
public:
    // Throws tqx::FileError "Cannot create folder <folder>".
    void Ensure(const std::filesystem::path& folder);

private:
    std::mutex mutex_;
};

// Rows are converted and written in bands of about this many bytes, so memory stays small
// whatever the size of the picture.
inline constexpr std::size_t kBandBytes = 256 * 1024;

// "W x H, 16-bit (R-G-B-A), version V" for one texture. Throws tqx::FileError; for a file shorter
// than its head says, "Stream read error" and on a line of its own what the head promises and
// what the file holds: "the head promises 32,796 bytes; the file has 1,000".
std::string DescribeTexture(const std::filesystem::path& input);

// `value` in decimal with a comma between each group of three digits: "32,780".
std::string GroupedDigits(std::uint64_t value);

// Converts one texture into a 24-bit BMP, or a PNG: with `keepAlpha`, one whose picture carries
// alpha (tqx::CarriesAlpha: alpha bits in the layout, not all 0) becomes 8-bit RGBA with alpha
// tqx::AlphaOf, any other a 24-bit one. Without `overwrite` an existing output
// is an error and is not touched. `folders` (may be null) creates the output's folder once the
// input has proved good and the output's size can be written. Throws tqx::FileError; a failure
// leaves no output and no temporary file. Written a band of rows at a time, in either format; a
// PNG compressed at `pngLevel` (tqx::PngEncoder's levels).
void ConvertTexture(const std::filesystem::path& input, const std::filesystem::path& output,
                    bool overwrite, OutputFolders* folders,
                    tqx::PictureFormat format = tqx::PictureFormat::Bmp, bool keepAlpha = true,
                    int pngLevel = tqx::kDefaultPngLevel);

// Encodes a 24- or 32-bit BMP or a PNG into a texture of the given layout, version 1 or version 0
// (without an extra block). Each channel keeps its top bits (or, with `dither`, goes through
// tqx::Ditherer); alpha bits take the picture's alpha, all set where it has none. Same rules for `overwrite` and `folders` as ConvertTexture.
void EncodeImage(const std::filesystem::path& input, const std::filesystem::path& output,
                 const tqx::TChannelBits& bits, std::uint32_t version, bool overwrite,
                 OutputFolders* folders, bool dither = false);

// How a texture's picture compares with an image's (tqx::PictureComparison).
using Comparison = tqx::PictureComparison;

// A file of a comparison that could not be read, and why.
class CompareError : public std::runtime_error {
public:
    CompareError(std::filesystem::path file, const std::string& message)
        : std::runtime_error(message), file_(std::move(file)) {}
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

// Reads both pictures a band of rows at a time. Throws CompareError if either cannot be read.
Comparison CompareWithImage(const std::filesystem::path& texture, const std::filesystem::path& image);

} // namespace tqxconv
