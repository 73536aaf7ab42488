#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "ByteSource.h"

namespace tqx {

// A regular file opened for reading with ordinary reads (never mapped: a mapped file that shrinks
// while it is read kills the process). Closed by the destructor.
class BinaryFile final : public ByteSource {
public:
    // Throws FileError "Cannot open file <path>" if the path cannot be opened or is not a regular
    // file (a folder, or a pipe that would block the caller forever).
    explicit BinaryFile(const std::filesystem::path& path);
    ~BinaryFile() override;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    // Length of the file when it was opened.
    std::uint64_t Size() const { return size_; }
    std::optional<std::uint64_t> KnownSize() const override { return size_; }

    // Reads exactly `count` bytes at `offset`; throws "Stream read error" if fewer are there.
    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override;

private:
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int fd_ = -1;
#endif
    std::uint64_t size_ = 0;
};

} // namespace tqx
