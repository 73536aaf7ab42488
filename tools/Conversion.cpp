#include "Conversion.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <system_error>
#include <vector>

#include "BmpWriter.h"
#include "ImageSource.h"
#include "PixelConvert.h"
#include "PngFile.h"
#include "TextureError.h"
#include "TextureReader.h"
#include "TextureWriter.h"

namespace fs = std::filesystem;

namespace tqxconv {

namespace {

// Without `overwrite` an existing output (even a dangling link) is an error for that input.
void CheckOutputFree(const fs::path& output, bool overwrite)
{
    if (overwrite)
        return;
    std::error_code ec;
    const fs::file_type existing = fs::symlink_status(output, ec).type();
    if (existing != fs::file_type::not_found && existing != fs::file_type::none)
        throw tqx::TextureError(tqx::ErrorCode::OutputExists, "File " + tqx::PathText(output) +
                                " already exists; use -y to overwrite it");
}

// Rows per band for rows of `rowBytes` bytes: about kBandBytes, at least one, at most `height`.
std::int32_t BandRows(std::size_t rowBytes, std::int32_t height)
{
    return static_cast<std::int32_t>(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(height)));
}

void WriteTexturePng(tqx::TextureReader& reader, const fs::path& output)
{
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    tqx::CheckPngPictureSize(width, height);
    const std::size_t rowBytes = std::size_t(width) * 3;
    std::vector<std::uint8_t> picture(rowBytes * std::size_t(height));
    reader.ReadRows(0, height, picture.data(), static_cast<std::ptrdiff_t>(rowBytes));
    tqx::WritePng(output, width, height, picture.data(), static_cast<std::ptrdiff_t>(rowBytes));
}

} // namespace

void OutputFolders::Ensure(const fs::path& folder)
{
    if (folder.empty())
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw tqx::TextureError(tqx::ErrorCode::CannotCreate, "Cannot create folder " + tqx::PathText(folder));
}

std::string DescribeTexture(const fs::path& input)
{
    const tqx::TextureReader reader(input);
    return std::to_string(reader.Width()) + " x " + std::to_string(reader.Height()) + ", " +
           tqx::DescribeChannels(reader.Channels()) + ", version " +
           std::to_string(reader.Header().Version);
}

void ConvertTexture(const fs::path& input, const fs::path& output, bool overwrite,
                    OutputFolders* folders, OutputFormat format)
{
    tqx::TextureReader reader(input);
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (width == 0 || height == 0)
        throw tqx::PictureSizeError(width, height, " has no pixels");

    CheckOutputFree(output, overwrite);
    if (format == OutputFormat::Png)
        tqx::CheckPngPictureSize(width, height);
    if (folders)
        folders->Ensure(output.parent_path());
    if (format == OutputFormat::Png)
        return WriteTexturePng(reader, output);

    tqx::BmpWriter writer(output, width, height);
    // The file holds the rows bottom-up: bands are taken from the bottom of the picture upward, and
    // each is converted straight into file order (its last row first, padding left zero), so it is
    // written as it stands.
    const std::size_t rowBytes = tqx::BmpWriter::FileRowBytes(width);
    const std::int32_t bandRows = BandRows(rowBytes, height);
    std::vector<std::uint8_t> band(std::size_t(bandRows) * rowBytes);
    const auto stride = static_cast<std::ptrdiff_t>(rowBytes);
    for (std::int32_t end = height; end > 0;) {
        const std::int32_t count = std::min(bandRows, end);
        const std::int32_t first = end - count;
        reader.ReadRows(first, count, band.data() + std::ptrdiff_t(count - 1) * stride, -stride);
        writer.WriteFileRows(band.data(), count);
        end = first;
    }
    writer.Commit();
}

void EncodeImage(const fs::path& input, const fs::path& output, const tqx::TChannelBits& bits,
                 std::uint32_t version, bool overwrite, OutputFolders* folders)
{
    const tqx::PixelEncoder encoder(bits);
    const std::unique_ptr<tqx::ImageSource> image = tqx::OpenImage(input);
    const std::int32_t width = image->Width();
    const std::int32_t height = image->Height();
    CheckOutputFree(output, overwrite);
    if (folders)
        folders->Ensure(output.parent_path());

    tqx::TextureWriter writer(output, width, height, bits, version);
    const std::size_t rowBytes = std::size_t(width) * 4;
    const std::int32_t bandRows = BandRows(rowBytes, height);
    std::vector<std::uint8_t> band(std::size_t(bandRows) * rowBytes);
    std::vector<std::uint16_t> words(std::size_t(bandRows) * std::size_t(width));
    for (std::int32_t first = 0; first < height; first += bandRows) {
        const std::int32_t count = std::min(bandRows, height - first);
        image->ReadRows(first, count, band.data(), static_cast<std::ptrdiff_t>(rowBytes));
        encoder.EncodeRow(band.data(), std::size_t(count) * std::size_t(width), 4, words.data());
        writer.WriteRows(words.data(), count);
    }
    writer.Commit();
}

Comparison CompareWithImage(const fs::path& texture, const fs::path& image)
{
    // Runs `step` on one of the two files, naming that file in any failure.
    const auto on = [](const fs::path& file, const auto& step) {
        try {
            return step();
        } catch (const tqx::TextureError& e) {
            throw CompareError(file, e.what());
        }
    };
    auto reader = on(texture, [&] { return std::make_unique<tqx::TextureReader>(texture); });
    const std::unique_ptr<tqx::ImageSource> source = on(image, [&] { return tqx::OpenImage(image); });
    Comparison result;
    result.textureWidth = reader->Width();
    result.textureHeight = reader->Height();
    result.imageWidth = source->Width();
    result.imageHeight = source->Height();
    if (!result.SameSize())
        return result;

    const std::int32_t width = reader->Width();
    const std::int32_t height = reader->Height();
    const std::int32_t bandRows = BandRows(std::size_t(width) * 4, height);
    const std::size_t pixels = std::size_t(bandRows) * std::size_t(width);
    std::vector<std::uint8_t> decoded(pixels * 3);
    std::vector<std::uint8_t> wanted(pixels * 4);
    for (std::int32_t first = 0; first < height; first += bandRows) {
        const std::int32_t count = std::min(bandRows, height - first);
        on(texture, [&] { reader->ReadRows(first, count, decoded.data(), std::ptrdiff_t(width) * 3); });
        on(image, [&] { source->ReadRows(first, count, wanted.data(), std::ptrdiff_t(width) * 4); });
        const std::size_t n = std::size_t(count) * std::size_t(width);
        for (std::size_t i = 0; i < n; ++i) {
            int largest = 0;
            for (int c = 0; c < 3; ++c)
                largest = std::max(largest, std::abs(int(decoded[3 * i + c]) - int(wanted[4 * i + c])));
            if (largest != 0) {
                ++result.differingPixels;
                result.largestDifference = std::max(result.largestDifference, largest);
            }
        }
    }
    return result;
}

} // namespace tqxconv
