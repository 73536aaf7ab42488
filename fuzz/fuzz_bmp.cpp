// Fuzz target: the BMP header probe (ParseBmpInfo, BmpPixelFormatText) used by the viewer, and the
// BMP reader used for encoding, reading every row top-down and bottom-up.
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
#include "TextureError.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The viewer probes at most kBmpProbeSize bytes, and fewer when the file is shorter.
    TBmpInfo info;
    if (ParseBmpInfo(data, std::min(size, kBmpProbeSize), info))
        (void)BmpPixelFormatText(info);

    const std::filesystem::path path = fuzz::WriteScratchFile(data, size, ".bmp");
    if (path.empty())
        return 0;
    try {
        tqx::BmpReader reader(path);
        const std::size_t rowBytes = std::size_t(reader.Width()) * 4;
        // The reader has checked the file's length: at least 3 bytes per pixel are in the file.
        if (rowBytes * std::size_t(reader.Height()) > size * 2)
            __builtin_trap();
        std::vector<std::uint8_t> picture(rowBytes * std::size_t(reader.Height()));
        reader.ReadRows(0, reader.Height(), picture.data(), static_cast<std::ptrdiff_t>(rowBytes));
        reader.ReadRows(0, reader.Height(), picture.data() + rowBytes * std::size_t(reader.Height() - 1),
                        -static_cast<std::ptrdiff_t>(rowBytes));
    } catch (const tqx::TextureError&) {
    }
    return 0;
}
