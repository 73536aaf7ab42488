#pragma once

// The readers under fuzzing take a path, so each input is first written to a file of this process's
// own in the temporary folder.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include <unistd.h>

namespace fuzz {

// Writes the input to this process's scratch file with the given extension; returns its path, or
// an empty path if the file could not be written.
inline std::filesystem::path WriteScratchFile(const std::uint8_t* data, std::size_t size, const char* extension)
{
    const std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("tqx-fuzz-" + std::to_string(::getpid()) + extension);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return {};
    const bool written = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && written ? path : std::filesystem::path{};
}

} // namespace fuzz
