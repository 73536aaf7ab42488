#include "AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>

#include "TextureError.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tqx {

namespace {

// Opens a new file beside the target that no one else has, with the permissions an ordinary new
// file would get, since it becomes the target.
std::FILE* CreateTemporary(const std::filesystem::path& target, std::filesystem::path& temp)
{
    static std::atomic<unsigned> counter{0};
    const auto stamp = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
#ifdef _WIN32
    const auto pid = static_cast<unsigned long long>(_getpid());
#else
    const auto pid = static_cast<unsigned long long>(::getpid());
#endif
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string suffix = "." + std::to_string(pid) + "-" +
                                   std::to_string((stamp + counter.fetch_add(1)) % 1000000007ull) +
                                   ".tmp";
        temp = target;
        temp += suffix;
#ifdef _WIN32
        std::FILE* f = _wfopen(temp.c_str(), L"wbx");
        if (f)
            return f;
        if (errno != EEXIST)
            return nullptr;
#else
        const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            std::FILE* f = ::fdopen(fd, "wb");
            if (!f) {
                ::close(fd);
                ::unlink(temp.c_str());
            }
            return f;
        }
        if (errno != EEXIST)
            return nullptr;
#endif
    }
    return nullptr;
}

} // namespace

AtomicFile::AtomicFile(const std::filesystem::path& target) : target_(target)
{
    file_ = CreateTemporary(target_, temp_);
    if (!file_)
        throw TextureError(ErrorCode::CannotCreate, CannotCreateFileMessage(PathText(target_)));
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
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    throw TextureError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target_));
}

void AtomicFile::Write(const void* data, std::size_t size)
{
    if (!file_)
        throw TextureError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target_));
    if (size && std::fwrite(data, 1, size, file_) != size)
        Fail();
}

void AtomicFile::Commit()
{
    if (!file_)
        throw TextureError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target_));
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (flushed && closed)
        std::filesystem::rename(temp_, target_, ec);
    if (!flushed || !closed || ec) {
        std::filesystem::remove(temp_, ec);
        throw TextureError(ErrorCode::CannotWrite, "Cannot write file " + PathText(target_));
    }
}

} // namespace tqx
