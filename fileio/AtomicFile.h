#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

#include "ByteSink.h"
#include "FileError.h"

namespace tqx {

// What Commit does when something is at the target's name by then.
enum class IfExists {
    Replace, // the write-target rule of AtomicFile
    Refuse,  // nothing is replaced: OutputExists, "File <target> already exists; use -y to overwrite it"
};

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
    // The new file readable and writable by its owner only (0600 on POSIX), whatever the target's
    // permissions were: for the thumbnail cache, whose files say which pictures the user has.
    bool ownerOnly = false;
    // The name itself is replaced, whatever it is now (a link, a FIFO): for a folder of the
    // program's own (the thumbnail cache), where a link or a FIFO someone planted must neither send
    // the write elsewhere nor hold it up. Off: the write-target rule below.
    bool replaceName = false;
    IfExists ifExists = IfExists::Replace;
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

// OutputExists "File <target> already exists; use -y to overwrite it", with the reason EEXIST.
AtomicFileError OutputExistsError(const std::filesystem::path& target);

// Left-overs of a killed writer younger than this are kept: their writer may be at work still, on
// another machine sharing the folder.
inline constexpr int kLeftOverAgeMinutes = 10;

// A file written beside its target and put in its place by Commit(). Until then the target is
// untouched; if Commit() is never reached (an error, an exception) the new file is dropped, so a
// failure leaves the old file, or none, never a half-written one.
//
// The write-target rule (as a shell's `>` writes, but never half a file):
//   - a missing target or a regular file is replaced atomically by the new file;
//   - any other kind of file (a character device such as /dev/null, a FIFO, a socket, a block
//     device) is opened and written to directly, never replaced (a socket is connected to; a
//     folder fails to open); Commit then only flushes, and a failure cannot take back what was
//     written. A regular file without a name any more (/dev/stdout of a deleted file) is written to
//     directly too;
//   - a symbolic link is followed to the file it names, which is replaced (or made, for a
//     dangling link) by that rule; the link is kept (`-o /dev/stdout` writes to the standard
//     output, the settings file linked from elsewhere stays linked).
// replaceName turns the rule off; IfExists::Refuse replaces nothing (anything at the name, even a
// dangling link, is an existing output), checked when the file is made and again, as one step of
// the system, by Commit, so parallel writers of one name cannot overwrite each other.
//
// On Linux the file is written without a name (O_TMPFILE in the target's folder) and linked into
// place by Commit (over an existing target through a temporary name renamed over it): a writer
// killed on the way leaves nothing. Where that is refused (FAT, exFAT, CIFS, other systems) it is
// written under a temporary name ".tqx-<pid>-<n>.tmp" in the target's folder, short whatever the
// target's name, and renamed over the target. The first AtomicFile of a process in a folder removes
// the left-overs of killed writers there: files of that pattern owned by the user, older than
// kLeftOverAgeMinutes and whose process (on POSIX) is gone.
// The environment variable TQX_ATOMICFILE_NAMED=1 makes every AtomicFile take the temporary name,
// as on a file system without O_TMPFILE (a hook for the tests).
// A new file gets the permissions of any new file (0666 less the umask); a file replaced keeps its
// own permission bits (less the umask) on POSIX; with ownerOnly either is 0600.
class AtomicFile final : public ByteSink {
public:
    // Throws AtomicFileError "Cannot create file <target>", or with IfExists::Refuse
    // OutputExistsError for anything at the name.
    explicit AtomicFile(const std::filesystem::path& target, AtomicFileOptions options = {});
    ~AtomicFile() override;
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Throws "Cannot write file <target>: <the system's reason>" (and drops the new file) when the
    // write fails, for example "...: No space left on device".
    void Write(const void* data, std::size_t size) override;
    // Flushes (to the disk with flushToDisk), closes and puts the file into place. Throws "Cannot
    // write file <target>: <the system's reason>", or with IfExists::Refuse OutputExistsError when
    // another writer's file took the name meanwhile (the new file is dropped, theirs kept).
    void Commit() override;

    // The file replaced or written to: the target given, or the file its link points to.
    const std::filesystem::path& Target() const { return target_; }

    // Throws OutputExistsError when anything (a file, a folder, even a dangling link) is at the
    // name `target`: the check of IfExists::Refuse, for callers that refuse before they begin.
    static void RefuseExisting(const std::filesystem::path& target);
    // For the writer's own faults (rows it was not given, a picture it cannot encode): drops the
    // new file and throws "Cannot write file <target>", with the last system error as Reason().
    [[noreturn]] void Fail() override;

private:
    // A failure of the system: drops the new file and throws the message with `reason`'s text.
    [[noreturn]] void Fail(std::error_code reason);
    // Closes and removes the new file, if there is one.
    void Discard();
    // Closes the file and puts the named temporary file into place.
    void CommitNamed();

    std::filesystem::path target_;
    std::filesystem::path temp_; // the temporary name; empty for a file without one
    std::FILE* file_ = nullptr;
    bool direct_ = false; // the target itself is written to (a device, a FIFO, a socket)
    AtomicFileOptions options_;
};

} // namespace tqx
