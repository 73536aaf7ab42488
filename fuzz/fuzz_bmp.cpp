// Fuzz target: the BMP header probe (ParseBmpInfo, BmpPixelFormatText) used by the viewer, and the
// BMP reader used for encoding (every variant: paletted, RLE, masks, OS/2 headers), reading the
// rows top-down and bottom-up.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "BmpInfo.h"
#include "BmpReader.h"
#include "ScratchFile.h"
#include "FileError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The viewer probes at most kBmpProbeSize bytes, and fewer when the file is shorter.
    tqx::TBmpInfo info;
    if (tqx::ParseBmpInfo(data, std::min(size, tqx::kBmpProbeSize), info))
        (void)tqx::BmpPixelFormatText(info);

    const std::filesystem::path path = fuzz::WriteScratchFile(data, size, ".bmp");
    if (path.empty())
        return 0;
    try {
        tqx::BmpReader reader(path);
        const std::int32_t height = reader.Height();
        const std::size_t rowBytes = std::size_t(reader.Width()) * 4;
        // An uncompressed file holds every row it claims, so its picture is bounded by its length;
        // an RLE stream may claim any height in a few bytes, so only some of its rows are read.
        const bool rle = reader.Info().Compression == 1 || reader.Info().Compression == 2;
        if (!rle && std::uint64_t(reader.Width()) * std::uint64_t(height) > std::uint64_t(size) * 8)
            __builtin_trap();
        std::vector<std::uint8_t> rows(rowBytes * 2);
        const std::int32_t step = rle && height > 64 ? height / 16 : 1;
        for (std::int32_t y = 0; y < height; y += step)
            reader.ReadRows(y, 1, rows.data(), static_cast<std::ptrdiff_t>(rowBytes));
        for (std::int32_t y = height - 1; y >= 1; y -= 2 * step) // two rows at once, bottom-up
            reader.ReadRows(y - 1, 2, rows.data() + rowBytes, -static_cast<std::ptrdiff_t>(rowBytes));
    } catch (const tqx::FileError&) {
    }
    return 0;
}
