#pragma once

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <string>

namespace tqxconv {

// Creates the folders that outputs under -d need, one caller at a time, so that workers writing
// into the same new folder do not race each other.
class OutputFolders {
public:
    // Throws tqx::TextureError "Cannot create folder <folder>".
    void Ensure(const std::filesystem::path& folder);

private:
    std::mutex mutex_;
};

// Rows are converted and written in bands of about this many bytes, so memory stays small
// whatever the size of the picture.
inline constexpr std::size_t kBandBytes = 256 * 1024;

// "W x H, 16-bit (R-G-B-A), version V" for one texture. Throws tqx::TextureError.
std::string DescribeTexture(const std::filesystem::path& input);

// Converts one texture into a 24-bit BMP. Without `overwrite` an existing output is an error and is
// not touched. `folders` (may be null) creates the output's folder once the input has proved good.
// Throws tqx::TextureError; a failure leaves no output and no temporary file.
void ConvertTexture(const std::filesystem::path& input, const std::filesystem::path& output,
                    bool overwrite, OutputFolders* folders);

} // namespace tqxconv
