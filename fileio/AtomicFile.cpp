#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>

#ifdef _WIN32
#include <io.h>
#include <process.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tqx {

namespace {

// errno as an error code; a failure that set none is an I/O error.
std::error_code LastError()
{
    return std::error_code(errno != 0 ? errno : EIO, std::generic_category());
}

// The system's words for a failure, as messages end with them: "No space left on device". On
// Windows the system's text ends with a line break, which is dropped.
std::string ReasonText(const std::error_code& reason)
{
    std::string text = reason.message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::filesystem::path Resolve(const std::filesystem::path& target, const AtomicFileOptions& options)
{
    std::error_code ec;
    if (options.followSymlink && std::filesystem::is_symlink(target, ec)) {
        std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
        if (!ec)
            return resolved;
    }
    return target;
}

// The permissions the new file is made with (the umask still applies): the target's when it is
// a regular file, since the new file becomes the target; an ordinary new file's when there is none;
// or the owner's alone.
#ifndef _WIN32
mode_t NewFileMode(const std::filesystem::path& target, bool ownerOnly)
{
    struct stat st {};
    if (ownerOnly)
        return 0600;
    return ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777) : 0666;
}
#endif

// Names beside the target that are likely free: "<target>.<pid>-<n>.tmp", a new n each call.
std::filesystem::path TemporaryName(const std::filesystem::path& target)
{
    static std::atomic<unsigned> counter{0};
    static const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const auto pid = static_cast<unsigned long long>(_getpid());
#else
    const auto pid = static_cast<unsigned long long>(::getpid());
#endif
    std::filesystem::path temp = target;
    temp += "." + std::to_string(pid) + "-" +
            std::to_string((stamp + counter.fetch_add(1)) % 1000000007ull) + ".tmp";
    return temp;
}

// Opens a new file beside the target under a temporary name no one else has.
std::FILE* CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temp, bool ownerOnly)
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
// The name through which an unnamed file can be linked into a folder.
std::string ProcFdPath(int fd)
{
    return "/proc/self/fd/" + std::to_string(fd);
}

// Opens a file without a name in the target's folder (Linux's O_TMPFILE): a writer killed before
// Commit leaves nothing behind, as the system drops the file with its last descriptor. Returns
// nullptr where the folder's file system or the system refuses it, or /proc is not there to link
// it by; the caller then writes under a temporary name.
std::FILE* CreateUnnamed(const std::filesystem::path& target, bool ownerOnly)
{
    std::filesystem::path folder = target.parent_path();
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

// Gives the unnamed file `fd` the target's name. A target already there is replaced in one step:
// the file is linked under a temporary name and renamed over it.
std::error_code LinkIntoPlace(int fd, const std::filesystem::path& target, bool& createdTarget)
{
    const std::string source = ProcFdPath(fd);
    createdTarget = false;
    if (::linkat(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        createdTarget = true;
        return {};
    }
    if (errno != EEXIST)
        return LastError();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::filesystem::path temp = TemporaryName(target);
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

AtomicFile::AtomicFile(const std::filesystem::path& target, AtomicFileOptions options)
    : target_(Resolve(target, options)), options_(options)
{
#ifdef O_TMPFILE
    file_ = CreateUnnamed(target_, options.ownerOnly);
#endif
    if (!file_)
        file_ = CreateTemporary(target_, temp_, options.ownerOnly);
    if (!file_)
        throw AtomicFileError(ErrorCode::CannotCreate, CannotCreateFileMessage(PathText(target_), ReasonOf(LastError())),
                              LastError(), target_);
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
        std::filesystem::remove(temp_, ec);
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
    throw AtomicFileError(ErrorCode::CannotWrite,
                          "Cannot write file " + PathText(target_) + ": " + ReasonText(reason), reason, target_);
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
    if (std::fflush(file_) != 0 || std::ferror(file_) || (options_.flushToDisk && !FlushToDisk(file_)))
        Fail(LastError());
    if (temp_.empty()) {
#ifdef O_TMPFILE
        // Unnamed: linked into place while open, then closed. A close that fails takes back a
        // target it created; one it replaced is gone already, as after a rename.
        bool created = false;
        if (const std::error_code linked = LinkIntoPlace(::fileno(file_), target_, created))
            Fail(linked);
        const bool closed = std::fclose(file_) == 0;
        file_ = nullptr;
        if (!closed) {
            const std::error_code closeError = LastError();
            if (created)
                ::unlink(target_.c_str());
            Fail(closeError);
        }
        return;
#endif
    }
    const bool closed = std::fclose(file_) == 0;
    const std::error_code closeError = closed ? std::error_code() : LastError();
    file_ = nullptr;
    if (!closed)
        Fail(closeError);
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec)
        Fail(ec);
    temp_.clear();
}

} // namespace tqx
