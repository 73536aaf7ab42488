#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "ByteSink.h"
#include "FileError.h"

namespace tqx {

// How AtomicFile replaces its target.
//
// The one durability rule: a file the program cannot make again is flushed to the disk (fsync, on
// Windows _commit) before the rename, so that after a crash or a power loss the target holds the
// old content or the new, never an empty or partly written file. That is flushToDisk:
//   - the settings file (platform/IniFile.cpp) flushes: it holds the user's choices, and on a
//     desktop also the file-type defaults of other programs (mimeapps.list);
//   - the registration files (settings/FreedesktopBackend.cpp: MIME package, desktop entry, icons)
//     flush too: they are a few small files written once per click, and half-written ones would
//     leave the desktop with a broken file type;
//   - pictures and textures (picturefile/: BmpWriter, PngFile, TextureWriter) do not: they are large
//     outputs the user can make again from their source, and a flush per file would cost tqxconv
//     most of its speed on a batch. The rename still guarantees the old file or a whole new one to
//     every reader while the system runs.
struct AtomicFileOptions {
    bool flushToDisk = false;
    // A symbolic link at the target: replace the file it points to and keep the link (as editors
    // do with configuration files). Off: the link itself is replaced by the new file.
    bool followSymlink = false;
    // The new file readable and writable by its owner only (0600 on POSIX), whatever the target's
    // permissions were: for the thumbnail cache, whose files say which pictures the user has.
    bool ownerOnly = false;
};

// What AtomicFile throws: the FileError texts its callers show ("Cannot create file <target>",
// "Cannot write file <target>"), with the system's reason and the file replaced, for callers that
// word their own messages.
class AtomicFileError : public FileError {
public:
    AtomicFileError(ErrorCode code, const std::string& message, std::error_code reason,
                    std::filesystem::path target)
        : FileError(code, message), reason_(reason), target_(std::move(target))
    {
    }
    const std::error_code& Reason() const { return reason_; }
    const std::filesystem::path& Target() const { return target_; }

private:
    std::error_code reason_;
    std::filesystem::path target_;
};

// A file written beside its target and put in its place by Commit(). Until then the target is
// untouched; if Commit() is never reached (an error, an exception) the new file is dropped, so a
// failure leaves the old file, or none, never a half-written one. On Linux the file is written
// without a name (O_TMPFILE in the target's folder) and linked into place by Commit(), over an
// existing target through a temporary name renamed over it: a writer killed on the way leaves
// nothing. Where that is refused (some file systems, other systems) it is written under a
// temporary name "<target>.<pid>-<n>.tmp" beside the target and renamed over it.
// A new file gets the permissions of any new file (0666 less the umask); a file replaced keeps its
// own permission bits (less the umask) on POSIX; with ownerOnly either is 0600.
class AtomicFile final : public ByteSink {
public:
    // Throws AtomicFileError "Cannot create file <target>".
    explicit AtomicFile(const std::filesystem::path& target, AtomicFileOptions options = {});
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Throws "Cannot write file <target>: <the system's reason>" (and drops the new file) when the
    // write fails, for example "...: No space left on device".
    void Write(const void* data, std::size_t size) override;
    // Flushes (to the disk with flushToDisk), closes and puts the file into place. Throws "Cannot
    // write file <target>: <the system's reason>".
    void Commit() override;

    // The file replaced: the target given, or with followSymlink the file its link points to.
    const std::filesystem::path& Target() const { return target_; }
    // For the writer's own faults (rows it was not given, a picture it cannot encode): drops the
    // new file and throws "Cannot write file <target>", with the last system error as Reason().
    [[noreturn]] void Fail() override;

private:
    // A failure of the system: drops the new file and throws the message with `reason`'s text.
    [[noreturn]] void Fail(std::error_code reason);
    // Closes and removes the new file, if there is one.
    void Discard();

    std::filesystem::path target_;
    std::filesystem::path temp_; // the temporary name; empty for a file without one
    std::FILE* file_ = nullptr;
    AtomicFileOptions options_;
};

} // namespace tqx
