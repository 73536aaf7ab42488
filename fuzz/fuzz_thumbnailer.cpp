// Fuzz target: the desktop thumbnailer's step from a texture to its PNG thumbnail, at the usual
// size and at a few pixels (where the scaling's steps are largest). Any output is removed again.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "ScratchFile.h"
#include "FileError.h"
#include "TextureThumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::filesystem::path input = fuzz::WriteScratchFile(data, size, ".tqx");
    if (input.empty())
        return 0;
    std::filesystem::path output = input;
    output.replace_extension(".png");
    for (const std::int32_t longest : {128, 3}) {
        try {
            tqx::WriteTextureThumbnail(input, output, longest);
        } catch (const tqx::FileError&) {
        }
        std::error_code ec;
        std::filesystem::remove(output, ec);
    }
    return 0;
}
