#include "Conversion.h"

#include <algorithm>
#include <cstdint>
#include <system_error>
#include <vector>

#include "BmpWriter.h"
#include "PixelConvert.h"
#include "TextureError.h"
#include "TextureReader.h"

namespace fs = std::filesystem;

namespace tqxconv {

void OutputFolders::Ensure(const fs::path& folder)
{
    if (folder.empty())
        return;
    const std::lock_guard<std::mutex> lock(mutex_);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder, ec))
        throw tqx::TextureError("Cannot create folder " + tqx::PathText(folder));
}

std::string DescribeTexture(const fs::path& input)
{
    const tqx::TextureReader reader(input);
    return std::to_string(reader.Width()) + " x " + std::to_string(reader.Height()) + ", " +
           tqx::DescribeChannels(reader.Channels()) + ", version " +
           std::to_string(reader.Header().Version);
}

void ConvertTexture(const fs::path& input, const fs::path& output, bool overwrite,
                    OutputFolders* folders)
{
    tqx::TextureReader reader(input);
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (width == 0 || height == 0)
        throw tqx::TextureError("Picture size " + std::to_string(width) + " x " +
                                std::to_string(height) + " has no pixels");

    std::error_code ec;
    const fs::file_type existing = fs::symlink_status(output, ec).type();
    if (!overwrite && existing != fs::file_type::not_found && existing != fs::file_type::none)
        throw tqx::TextureError("File " + tqx::PathText(output) +
                                " already exists; use -y to overwrite it");
    if (folders)
        folders->Ensure(output.parent_path());

    tqx::BmpWriter writer(output, width, height);
    // The file holds the rows bottom-up: bands are taken from the bottom of the picture upward,
    // each converted top-down into the band and handed over last row first.
    const std::size_t rowBytes = std::size_t(width) * 3;
    const auto bandRows = static_cast<std::int32_t>(
        std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(height)));
    std::vector<std::uint8_t> band(std::size_t(bandRows) * rowBytes);
    const auto stride = static_cast<std::ptrdiff_t>(rowBytes);
    for (std::int32_t end = height; end > 0;) {
        const std::int32_t count = std::min(bandRows, end);
        const std::int32_t first = end - count;
        reader.ReadRows(first, count, band.data(), stride);
        writer.WriteRows(band.data() + std::ptrdiff_t(count - 1) * stride, count, -stride);
        end = first;
    }
    writer.Commit();
}

} // namespace tqxconv
