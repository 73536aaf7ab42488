// Fuzz target: the texture reader, the conversion of every row and the layout description.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "PixelConvert.h"
#include "ScratchFile.h"
#include "FileError.h"
#include "TextureReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path path = fuzz::WriteScratchFile(data, size, ".tqx");
    if (path.empty())
        return 0;
    try {
        tqx::TextureReader reader(path);
        (void)tqx::DescribeChannels(reader.Channels());
        const std::size_t rowBytes = std::size_t(reader.Width()) * 3;
        // The reader has checked the file's length, so this stays within 1.5 times the input.
        if (rowBytes * std::size_t(reader.Height()) > size * 2)
            __builtin_trap();
        std::vector<std::uint8_t> picture(rowBytes * std::size_t(reader.Height()));
        reader.ReadRows(0, reader.Height(), picture.data(), static_cast<std::ptrdiff_t>(rowBytes));
        // Bottom-up into the same buffer, as the converter does for BMP output.
        if (reader.Height() > 0)
            reader.ReadRows(0, reader.Height(), picture.data() + rowBytes * (reader.Height() - 1),
                            -static_cast<std::ptrdiff_t>(rowBytes));
    } catch (const tqx::FileError&) {
    }
    return 0;
}
