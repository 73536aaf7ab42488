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

#include <unistd.h>

#include "BmpInfo.h"
#include "BmpReader.h"
#include "TextureError.h"

namespace {

const std::filesystem::path& ScratchFile()
{
    static const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tqx-fuzz-" + std::to_string(::getpid()) + ".bmp");
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The viewer probes at most kBmpProbeSize bytes, and fewer when the file is shorter.
    TBmpInfo info;
    if (ParseBmpInfo(data, std::min(size, kBmpProbeSize), info))
        (void)BmpPixelFormatText(info);

    const auto& path = ScratchFile();
    if (std::FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        return 0;
    }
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
