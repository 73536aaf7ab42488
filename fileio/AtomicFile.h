#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>

namespace tqx {

// A file written beside its target under a temporary name and renamed over the target by Commit().
// Until then the target is untouched; if Commit() is never reached (an error, an exception) the
// temporary file is removed, so a failure leaves the old file, or none, never a half-written one.
class AtomicFile {
public:
    // Throws TextureError "Cannot create file <target>".
    explicit AtomicFile(const std::filesystem::path& target);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Throws "Cannot write file <target>" (and drops the temporary file) when the write fails.
    void Write(const void* data, std::size_t size);
    // Flushes, closes and renames into place. Throws "Cannot write file <target>".
    void Commit();

    const std::filesystem::path& Target() const { return target_; }
    [[noreturn]] void Fail();

private:
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
};

} // namespace tqx
