// Fuzz target: the PNG readers used for encoding (samples as stored, every bit depth, palettes and
// transparency, interlacing), reading the rows top-down and then an earlier row again. A file read
// by our own row reader (OpenPicture's choice for a non-interlaced file) is also read through
// libpng (PngReader): when both take it, their rows must be the same.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "PictureFile.h"
#include "PictureReader.h"
#include "PngFile.h"
#include "ScratchFile.h"
#include "FileError.h"

namespace {

// Every row of the picture, or an empty vector if the reader refused the file.
std::vector<std::uint8_t> ReadAll(tqx::PictureReader& reader)
{
    const std::int32_t height = reader.Height();
    const std::size_t rowBytes = std::size_t(reader.Width()) * 4;
    std::vector<std::uint8_t> rows(rowBytes * std::size_t(height) + 1);
    for (std::int32_t y = 0; y < height; ++y)
        reader.ReadRows(y, 1, rows.data() + std::size_t(y) * rowBytes, static_cast<std::ptrdiff_t>(rowBytes));
    rows.back() = reader.HasAlpha() ? 1 : 0;
    return rows;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = fuzz::WriteScratchFile(data, size, ".png");
    if (path.empty())
        return 0;
    std::vector<std::uint8_t> ours;
    try {
        const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(path);
        ours = ReadAll(*reader);
        if (reader->Height() > 1) {
            std::vector<std::uint8_t> row(std::size_t(reader->Width()) * 4);
            reader->ReadRows(0, 1, row.data(), static_cast<std::ptrdiff_t>(row.size())); // reads the file again
        }
    } catch (const tqx::FileError&) {
        ours.clear();
    }
    if (!ours.empty()) {
        std::vector<std::uint8_t> libpng;
        try {
            tqx::PngReader reader(path);
            libpng = ReadAll(reader);
        } catch (const tqx::FileError&) {
        }
        if (!libpng.empty() && libpng != ours)
            std::abort(); // the two readers give different rows
    }
    return 0;
}
