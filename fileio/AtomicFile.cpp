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

// Opens a new file beside the target that no one else has, with the permissions the target has
// (an ordinary new file's when there is none), since it becomes the target; or the owner's alone.
std::FILE* CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temp, bool ownerOnly)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const auto pid = static_cast<unsigned long long>(_getpid());
    (void)ownerOnly; // files have no POSIX permissions there: the user's profile folder is private
#else
    const auto pid = static_cast<unsigned long long>(::getpid());
    struct stat st {};
    const mode_t mode = ownerOnly                                                   ? 0600
                        : ::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? (st.st_mode & 07777)
                                                                                  : 0666;
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = "." + std::to_string(pid) + "-" +
                                   std::to_string((stamp + counter.fetch_add(1)) % 1000000007ull) +
                                   ".tmp";
        temp = target;
        temp += suffix;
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
    file_ = CreateTemporary(target_, temp_, options.ownerOnly);
    if (!file_)
        throw AtomicFileError(ErrorCode::CannotCreate, CannotCreateFileMessage(PathText(target_)), LastError(),
                              target_);
}

AtomicFile::~AtomicFile()
{
    if (file_) {
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

void AtomicFile::Fail()
{
    Fail(LastError());
}

void AtomicFile::Fail(std::error_code reason)
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    throw AtomicFileError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target_), reason, target_);
}

void AtomicFile::Write(const void* data, std::size_t size)
{
    if (!file_)
        Fail(std::make_error_code(std::errc::bad_file_descriptor));
    errno = 0;
    if (size && std::fwrite(data, 1, size, file_) != size)
        Fail();
}

void AtomicFile::Commit()
{
    if (!file_)
        Fail(std::make_error_code(std::errc::bad_file_descriptor));
    errno = 0;
    if (std::fflush(file_) != 0 || std::ferror(file_) || (options_.flushToDisk && !FlushToDisk(file_)))
        Fail();
    const bool closed = std::fclose(file_) == 0;
    const std::error_code closeError = closed ? std::error_code() : LastError();
    file_ = nullptr;
    if (!closed)
        Fail(closeError);
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec)
        Fail(ec);
}

} // namespace tqx
