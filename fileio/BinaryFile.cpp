#include "BinaryFile.h"

#include "FileError.h"

#include <string>
#include <system_error>

#ifdef _WIN32
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tqx {

#ifdef _WIN32

BinaryFile::BinaryFile(const std::filesystem::path& path)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        throw FileError(ErrorCode::CannotOpen,
                        CannotOpenFileMessage(PathText(path), ReasonOf({int(GetLastError()), std::system_category()})));
    LARGE_INTEGER size;
    if (GetFileType(h) != FILE_TYPE_DISK) {
        CloseHandle(h);
        throw FileError(ErrorCode::CannotOpen, CannotOpenFileMessage(PathText(path), kNotRegularFile));
    }
    if (!GetFileSizeEx(h, &size) || size.QuadPart < 0) {
        const std::error_code reason(int(GetLastError()), std::system_category());
        CloseHandle(h);
        throw FileError(ErrorCode::CannotOpen, CannotOpenFileMessage(PathText(path), ReasonOf(reason)));
    }
    handle_ = h;
    size_ = static_cast<std::uint64_t>(size.QuadPart);
}

BinaryFile::~BinaryFile()
{
    if (handle_)
        CloseHandle(static_cast<HANDLE>(handle_));
}

void BinaryFile::ReadAt(std::uint64_t offset, void* dst, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(dst);
    while (count > 0) {
        const DWORD chunk = count > (1u << 30) ? (1u << 30) : static_cast<DWORD>(count);
        OVERLAPPED ov{};
        ov.Offset = static_cast<DWORD>(offset);
        ov.OffsetHigh = static_cast<DWORD>(offset >> 32);
        DWORD got = 0;
        if (!ReadFile(static_cast<HANDLE>(handle_), out, chunk, &got, &ov) || got == 0)
            throw FileError(ErrorCode::StreamRead, kStreamReadError);
        out += got;
        offset += got;
        count -= got;
    }
}

#else

BinaryFile::BinaryFile(const std::filesystem::path& path)
{
    // O_NONBLOCK so that opening a FIFO cannot hang; it is rejected below as not a regular file.
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    struct stat st {};
    std::string reason;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0)
        reason = ReasonOf(std::error_code(errno, std::generic_category()));
    else if (S_ISDIR(st.st_mode))
        reason = ReasonOf(std::make_error_code(std::errc::is_a_directory));
    else if (!S_ISREG(st.st_mode) || st.st_size < 0)
        reason = kNotRegularFile;
    if (!reason.empty()) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
        throw FileError(ErrorCode::CannotOpen, CannotOpenFileMessage(PathText(path), reason));
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    size_ = static_cast<std::uint64_t>(st.st_size);
#ifdef POSIX_FADV_SEQUENTIAL
    ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

BinaryFile::~BinaryFile()
{
    if (fd_ >= 0)
        ::close(fd_);
}

void BinaryFile::ReadAt(std::uint64_t offset, void* dst, std::size_t count)
{
    auto* out = static_cast<unsigned char*>(dst);
    while (count > 0) {
        const std::size_t chunk = count > (std::size_t{1} << 30) ? (std::size_t{1} << 30) : count;
        const ssize_t got = ::pread(fd_, out, chunk, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            throw FileError(ErrorCode::StreamRead, kStreamReadError);
        out += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
}

#endif

std::string PathText(const std::filesystem::path& path)
{
#ifdef _WIN32
    const auto u8 = path.u8string();
    return std::string(u8.begin(), u8.end());
#else
    return path.native();
#endif
}

std::string ReasonOf(const std::error_code& reason)
{
    std::string text = reason.message();
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    return text;
}

std::string CannotOpenFileMessage(const std::string& fileName, std::string_view reason)
{
    return "Cannot open file " + fileName + ": " + std::string(reason);
}

std::string CannotCreateFileMessage(const std::string& fileName, std::string_view reason)
{
    return "Cannot create file " + fileName + ": " + std::string(reason);
}

FileError PictureSizeError(std::int64_t width, std::int64_t height, std::string_view rest, ErrorCode code)
{
    return FileError(code, "Picture size " + std::to_string(width) + " x " + std::to_string(height) +
                                  std::string(rest));
}

FileError NoPixelsError(std::int64_t width, std::int64_t height)
{
    return PictureSizeError(width, height, " has no pixels");
}

FileError NotEnoughMemoryError(std::int64_t width, std::int64_t height)
{
    return FileError(ErrorCode::NotEnoughMemory, "Not enough memory for a picture of " + std::to_string(width) +
                                                     " x " + std::to_string(height) + " pixels");
}

} // namespace tqx
