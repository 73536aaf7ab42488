#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <io.h>
#include <process.h>
#include <windows.h>
#else
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

namespace tqx {

namespace fs = std::filesystem;

namespace {

// errno as an error code; a failure that set none is an I/O error.
std::error_code LastError()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

AtomicFileError CannotCreate(const fs::path& target, std::error_code reason)
{
    return AtomicFileError(ErrorCode::CannotCreate, CannotCreateFileMessage(PathText(target), ReasonOf(reason)), reason, target);
}

// The file a symbolic link at `target` names, through every link of a chain; `target` itself when
// it is no link. Only the last part of the name is looked at: the system follows links in the
// folders on the way itself.
fs::path LinkedFile(const fs::path& target)
{
    fs::path file = target;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(file, ec)))
            return file;
        const fs::path link = fs::read_symlink(file, ec);
        if (ec)
            throw CannotCreate(target, ec);
        file = link.is_absolute() ? link : file.parent_path() / link;
    }
    throw CannotCreate(target, std::make_error_code(std::errc::too_many_symbolic_link_levels));
}

// Where the write-target rule sends a write to `target`: the file to replace, or (`direct`) the
// file to open and write to as it is.
struct WriteTarget {
    fs::path file;
    bool direct = false;
};

WriteTarget WriteTargetOf(const fs::path& target)
{
#ifndef _WIN32
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_nlink == 0)
            return {target, true};
    } else if (errno != ENOENT) { // a loop of links, a folder on the way that cannot be searched
        throw CannotCreate(target, LastError());
    }
#endif
    // A regular file, or none (then a dangling link names the file to make).
    return {LinkedFile(target), false};
}

#ifndef _WIN32
// The permissions the new file is made with (the umask still applies): the target's when it is
// a regular file, since the new file becomes the target; an ordinary new file's when there is none;
// or the owner's alone.
mode_t NewFileMode(const fs::path& target, bool ownerOnly)
{
    struct stat st {};
    if (ownerOnly)
        return 0600;
    return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : 0666;
}

// A descriptor connected to the local stream socket `target`, or -1 with errno set.
int ConnectSocket(const fs::path& target)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    if (target.native().size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(address.sun_path, target.c_str(), target.native().size());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

// Opens a file that is not replaced but written to (a device, a FIFO: waits for its reader, as a
// shell's `>` does; a socket: connects to it).
std::FILE* OpenDirect(const fs::path& target)
{
    int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 && errno == ENXIO && ::stat(target.c_str(), &st) == 0 && S_ISSOCK(st.st_mode))
        fd = ConnectSocket(target);
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::fdopen(fd, "wb");
    if (!f) {
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}
#endif

unsigned long long ProcessId()
{
#ifdef _WIN32
    return static_cast<unsigned long long>(_getpid());
#else
    return static_cast<unsigned long long>(::getpid());
#endif
}

constexpr std::string_view kTemporaryPrefix = ".tqx-";
constexpr std::string_view kTemporarySuffix = ".tmp";

// Names in the target's folder that are likely free: ".tqx-<pid>-<n>.tmp", a new n each call. At
// most 34 bytes, so a target's name of any length has one; hidden, and named after our process so
// that a left-over is known as ours (TemporaryPid).
fs::path TemporaryName(const fs::path& target)
{
    static std::atomic<unsigned> counter{0};
    static const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    const std::string name = std::string(kTemporaryPrefix) + std::to_string(ProcessId()) + "-" +
                             std::to_string((stamp + counter.fetch_add(1)) % 1000000007ull) +
                             std::string(kTemporarySuffix);
    return target.parent_path() / name;
}

// The process id in a name TemporaryName makes, or 0 for any other name.
unsigned long long TemporaryPid(std::string_view name)
{
    if (name.size() <= kTemporaryPrefix.size() + kTemporarySuffix.size() || !name.starts_with(kTemporaryPrefix) ||
        !name.ends_with(kTemporarySuffix))
        return 0;
    name.remove_prefix(kTemporaryPrefix.size());
    name.remove_suffix(kTemporarySuffix.size());
    const std::size_t dash = name.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && text.size() <= 10 && text.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !digits(name.substr(0, dash)) || !digits(name.substr(dash + 1)))
        return 0;
    unsigned long long pid = 0;
    std::from_chars(name.data(), name.data() + dash, pid);
    return pid;
}

// Whether `path`, named by TemporaryName in process `pid`, is a left-over of a writer that is gone:
// a regular file, ours, untouched for kLeftOverAgeMinutes, and (on POSIX) of a process that does
// not run. On Windows a writer's open file cannot be removed, so age is enough.
bool IsLeftOver(const fs::path& path, [[maybe_unused]] unsigned long long pid)
{
    const auto oldest = fs::file_time_type::clock::now() - std::chrono::minutes(kLeftOverAgeMinutes);
    std::error_code ec;
    const fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::is_regular_file(status) || fs::last_write_time(path, ec) > oldest || ec)
        return false;
#ifdef _WIN32
    return true;
#else
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if (pid == ProcessId() || pid > 0x7fffffffull)
        return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
#endif
}

// Removes the left-overs of killed writers in `folder` (IsLeftOver), once a process for each folder.
void RemoveLeftOvers(const fs::path& folder)
{
    static std::mutex mutex;
    static std::set<fs::path> done;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        if (!done.insert(folder).second)
            return;
    }
    std::error_code ec;
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end; !ec && it != end;
         it.increment(ec)) {
        const fs::path& path = it->path();
        if (const unsigned long long pid = TemporaryPid(path.filename().string()); pid != 0 && IsLeftOver(path, pid)) {
            std::error_code ignored;
            fs::remove(path, ignored);
        }
    }
}

// Opens a new file beside the target under a temporary name no one else has.
std::FILE* CreateTemporary(const fs::path& target, fs::path& temp, bool ownerOnly)
{
#ifdef _WIN32
    (void)ownerOnly; // files have no POSIX permissions there: the user's profile folder is private
#else
    const mode_t mode = NewFileMode(target, ownerOnly);
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        temp = TemporaryName(target);
        errno = 0;
#ifdef _WIN32
        std::FILE* f = _wfopen(temp.c_str(), L"wbx");
        if (f)
            return f;
        if (errno != EEXIST)
            return nullptr;
#else
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0) {
            std::FILE* f = ::fdopen(fd, "wb");
            if (!f) {
                const int error = errno;
                ::close(fd);
                ::unlink(temp.c_str());
                errno = error;
            }
            return f;
        }
        if (errno != EEXIST)
            return nullptr;
#endif
    }
    return nullptr;
}

#ifdef O_TMPFILE
// The test hook of AtomicFile.h: TQX_ATOMICFILE_NAMED set to anything but "" or "0".
bool UnnamedFilesAllowed()
{
    const char* named = std::getenv("TQX_ATOMICFILE_NAMED");
    return !named || std::string_view(named).empty() || std::string_view(named) == "0";
}

// The name through which an unnamed file can be linked into a folder.
std::string ProcFdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Opens a file without a name in the target's folder (Linux's O_TMPFILE): a writer killed before
// Commit leaves nothing behind, as the system drops the file with its last descriptor. Returns
// nullptr where the folder's file system or the system refuses it, or /proc is not there to link
// it by; the caller then writes under a temporary name.
std::FILE* CreateUnnamed(const fs::path& target, bool ownerOnly)
{
    fs::path folder = target.parent_path();
    if (folder.empty())
        folder = ".";
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, NewFileMode(target, ownerOnly));
    if (fd < 0)
        return nullptr;
    std::FILE* f = ::access(ProcFdPath(fd).c_str(), F_OK) == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f)
        ::close(fd);
    return f;
}

// Gives the unnamed file `fd` the target's name. A link fails on a name already there: that is
// the whole of IfExists::Refuse; to replace, the file is linked under a temporary name and renamed
// over the target in one step.
std::error_code LinkIntoPlace(int fd, const fs::path& target, IfExists ifExists, bool& createdTarget)
{
    const std::string source = ProcFdPath(fd);
    createdTarget = false;
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        createdTarget = true;
        return {};
    }
    if (errno != EEXIST || ifExists == IfExists::Refuse)
        return LastError();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const fs::path temp = TemporaryName(target);
        if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, temp.c_str(), AT_SYMLINK_FOLLOW) != 0) {
            if (errno == EEXIST)
                continue;
            return LastError();
        }
        if (::rename(temp.c_str(), target.c_str()) != 0) {
            const std::error_code reason = LastError();
            ::unlink(temp.c_str());
            return reason;
        }
        return {};
    }
    return std::make_error_code(std::errc::file_exists);
}
#endif

// Renames the temporary file `temp` to `target` unless something is there: file_exists then, and
// `temp` is left. One step of the system: renameat2 with RENAME_NOREPLACE; where the file system
// refuses that, a hard link (which fails on an existing name) and the temporary name removed; where
// it has no hard links either (FAT), the name taken first by a new empty file made exclusively and
// the temporary renamed over it.
std::error_code RenameNoReplace(const fs::path& temp, const fs::path& target)
{
#ifdef _WIN32
    if (::MoveFileExW(temp.c_str(), target.c_str(), 0))
        return {};
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS)
        return std::make_error_code(std::errc::file_exists);
    return std::error_code(static_cast<int>(error), std::system_category());
#else
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, temp.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP)
        return LastError();
#endif
    if (::link(temp.c_str(), target.c_str()) == 0) {
        ::unlink(temp.c_str());
        return {};
    }
    if (errno != EPERM && errno != ENOTSUP && errno != EOPNOTSUPP && errno != ENOSYS)
        return LastError();
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return LastError();
    ::close(fd);
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const std::error_code reason = LastError();
        ::unlink(target.c_str());
        return reason;
    }
    return {};
#endif
}

// Puts what was written on the disk itself.
bool FlushToDisk(std::FILE* file)
{
#ifdef _WIN32
    return _commit(_fileno(file)) == 0;
#else
    return ::fsync(::fileno(file)) == 0;
#endif
}

} // namespace

AtomicFileError OutputExistsError(const fs::path& target)
{
    return AtomicFileError(ErrorCode::OutputExists,
                           "File " + PathText(target) + " already exists; use -y to overwrite it",
                           std::make_error_code(std::errc::file_exists), target);
}

void AtomicFile::RefuseExisting(const fs::path& target)
{
    std::error_code ec;
    const fs::file_type existing = fs::symlink_status(target, ec).type();
    if (existing != fs::file_type::not_found && existing != fs::file_type::none)
        throw OutputExistsError(target);
}

AtomicFile::AtomicFile(const fs::path& target, AtomicFileOptions options) : target_(target), options_(options)
{
    if (options.ifExists == IfExists::Refuse) {
        RefuseExisting(target);
    } else if (!options.replaceName) {
        const WriteTarget to = WriteTargetOf(target);
        target_ = to.file;
#ifndef _WIN32
        if (to.direct) {
            direct_ = true;
            file_ = OpenDirect(target_);
            if (!file_)
                throw CannotCreate(target_, LastError());
            return;
        }
#endif
    }
    RemoveLeftOvers(target_.parent_path());
#ifdef O_TMPFILE
    if (UnnamedFilesAllowed())
        file_ = CreateUnnamed(target_, options.ownerOnly);
#endif
    if (!file_)
        file_ = CreateTemporary(target_, temp_, options.ownerOnly);
    if (!file_)
        throw CannotCreate(target_, LastError());
}

AtomicFile::~AtomicFile()
{
    Discard();
}

void AtomicFile::Discard()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    if (!temp_.empty()) {
        std::error_code ec;
        fs::remove(temp_, ec);
        temp_.clear();
    }
}

void AtomicFile::Fail()
{
    const std::error_code reason = LastError();
    Discard();
    throw AtomicFileError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target_), reason, target_);
}

void AtomicFile::Fail(std::error_code reason)
{
    Discard();
    if (reason == std::errc::file_exists && options_.ifExists == IfExists::Refuse)
        throw OutputExistsError(target_);
    throw AtomicFileError(ErrorCode::CannotWrite,
                          "Cannot write file " + PathText(target_) + ": " + ReasonOf(reason), reason, target_);
}

void AtomicFile::Write(const void* data, std::size_t size)
{
    if (!file_)
        Fail(std::make_error_code(std::errc::bad_file_descriptor));
    errno = 0;
    if (size && std::fwrite(data, 1, size, file_) != size)
        Fail(LastError());
}

void AtomicFile::Commit()
{
    if (!file_)
        Fail(std::make_error_code(std::errc::bad_file_descriptor));
    errno = 0;
    // A device or a FIFO written to directly is not flushed to a disk: it has none.
    if (std::fflush(file_) != 0 || std::ferror(file_) || (options_.flushToDisk && !direct_ && !FlushToDisk(file_)))
        Fail(LastError());
    if (direct_ || !temp_.empty()) {
        CommitNamed();
        return;
    }
#ifdef O_TMPFILE
    // Unnamed: linked into place while open, then closed. A close that fails takes back a
    // target it created; one it replaced is gone already, as after a rename.
    bool created = false;
    if (const std::error_code linked = LinkIntoPlace(::fileno(file_), target_, options_.ifExists, created))
        Fail(linked);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    if (!closed) {
        const std::error_code closeError = LastError();
        if (created)
            ::unlink(target_.c_str());
        Fail(closeError);
    }
#endif
}

void AtomicFile::CommitNamed()
{
    const bool closed = std::fclose(file_) == 0;
    const std::error_code closeError = closed ? std::error_code() : LastError();
    file_ = nullptr;
    if (!closed)
        Fail(closeError);
    if (direct_)
        return;
    std::error_code ec;
    if (options_.ifExists == IfExists::Refuse)
        ec = RenameNoReplace(temp_, target_);
    else
        fs::rename(temp_, target_, ec);
    if (ec)
        Fail(ec);
    temp_.clear();
}

} // namespace tqx
