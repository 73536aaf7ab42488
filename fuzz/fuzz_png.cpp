// Fuzz target: the PNG reader used for encoding (samples as stored, every bit depth, palettes and
// transparency, interlacing), reading its rows top-down and then an earlier row again.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

#include "PictureReader.h"
#include "ScratchFile.h"
#include "TextureError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = fuzz::WriteScratchFile(data, size, ".png");
    if (path.empty())
        return 0;
    try {
        const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(path);
        const std::int32_t height = reader->Height();
        const std::size_t rowBytes = std::size_t(reader->Width()) * 4;
        std::vector<std::uint8_t> row(rowBytes);
        for (std::int32_t y = 0; y < height; ++y)
            reader->ReadRows(y, 1, row.data(), static_cast<std::ptrdiff_t>(rowBytes));
        if (height > 1)
            reader->ReadRows(0, 1, row.data(), static_cast<std::ptrdiff_t>(rowBytes)); // reads the file again
    } catch (const tqx::TextureError&) {
    }
    return 0;
}
