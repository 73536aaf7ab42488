#include "TextureThumbnail.h"

#include <algorithm>
#include <cerrno>
#include <limits>
#include <new>
#include <string>
#include <system_error>
#include <vector>

#ifdef _WIN32
#include <fstream>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FileError.h"
#include "ScaledRows.h"
#include "TextureReader.h"
#include "ThumbnailPng.h"

namespace tqx {

namespace {

// "Cannot write file <target>: <the system's reason>".
std::string CannotWriteMessage(const std::filesystem::path& target, const std::error_code& reason)
{
    return "Cannot write file " + PathText(target) + ": " + ReasonOf(reason);
}

#ifdef _WIN32
// Writes the finished file into `target`, opened for writing and truncated, so that the target
// keeps its identity and whoever holds it open reads the new bytes.
void WriteInto(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& target)
{
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    if (!out)
        throw FileError(ErrorCode::CannotCreate,
                        CannotCreateFileMessage(PathText(target), ReasonOf({errno, std::generic_category()})));
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out)
        throw FileError(ErrorCode::CannotWrite, CannotWriteMessage(target, {errno, std::generic_category()}));
}
#else
// The output's descriptor, closed when it goes out of scope (Close reports the close's error).
class Output {
public:
    explicit Output(int fd) : fd_(fd) {}
    ~Output()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;
    int Fd() const { return fd_; }
    int Close()
    {
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0 ? 0 : errno;
    }

private:
    int fd_;
};

// The reason a symbolic link at the output is refused: the file it points to is no thumbnail of
// ours to overwrite (another user may have put it there, pointing at one of our files).
constexpr const char* kSymbolicLinkRefused = "It is a symbolic link, which is not followed";

// Opens `target` for writing without following a symbolic link at it, creating it when it is
// missing (`created` tells).
int OpenOutput(const std::filesystem::path& target, bool& created)
{
    // Read and write: posix_fallocate may have to look at the blocks it reserves.
    constexpr int kFlags = O_RDWR | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC;
    created = false;
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 2; ++attempt) {
        fd = ::open(target.c_str(), kFlags);
        if (fd < 0 && errno == ENOENT) {
            fd = ::open(target.c_str(), kFlags | O_CREAT | O_EXCL, 0666);
            created = fd >= 0;
        }
        if (fd < 0 && errno != EEXIST)
            break; // EEXIST: made by someone else between the two opens; open that one
    }
    if (fd >= 0)
        return fd;
    const int error = errno;
    struct stat st {};
    const bool link = error == ELOOP && ::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    throw FileError(ErrorCode::CannotCreate,
                    CannotCreateFileMessage(PathText(target),
                                            link ? std::string(kSymbolicLinkRefused)
                                                 : ReasonOf(std::error_code(error, std::generic_category()))));
}

// Writes the finished file into `target` itself, so that the target keeps its inode and whoever
// holds it open reads the new bytes. A regular file is first given the room the PNG needs
// (posix_fallocate): on a full disk or past a size limit that fails while the old content is
// still whole, and it is left so. Then the PNG is written over it from the start and the file cut
// to the PNG's length, so it never holds nothing or a PNG's start alone; a write that fails after
// all (an I/O error) leaves it empty, never a part of a PNG. A file it made and could not fill is
// removed. Any other kind of file (a FIFO, a terminal) is written to as it is.
void WriteInto(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& target)
{
    bool created = false;
    Output out(OpenOutput(target, created));
    struct stat st {};
    if (::fstat(out.Fd(), &st) != 0)
        throw FileError(ErrorCode::CannotWrite, CannotWriteMessage(target, {errno, std::generic_category()}));
    const bool regular = S_ISREG(st.st_mode);
    // The file made here goes again when it cannot be filled; only that file, should another have
    // taken its name meanwhile.
    auto fail = [&](int error) {
        if (created) {
            struct stat now {};
            if (::lstat(target.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino)
                ::unlink(target.c_str());
        }
        throw FileError(ErrorCode::CannotWrite, CannotWriteMessage(target, {error, std::generic_category()}));
    };
    if (bytes.size() > std::size_t(std::numeric_limits<off_t>::max()))
        fail(EFBIG);
    if (regular)
        if (const int error = ::posix_fallocate(out.Fd(), 0, off_t(bytes.size())); error != 0)
            fail(error);
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t n = regular ? ::pwrite(out.Fd(), bytes.data() + done, bytes.size() - done, off_t(done))
                                  : ::write(out.Fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const int error = n < 0 ? errno : EIO;
            // Emptied if at all possible; the write's error is the one told.
            const bool emptied = regular && !created && ::ftruncate(out.Fd(), 0) == 0;
            static_cast<void>(emptied);
            fail(error);
        }
        done += std::size_t(n);
    }
    if (regular && ::ftruncate(out.Fd(), off_t(bytes.size())) != 0)
        fail(errno);
    if (const int error = out.Close(); error != 0)
        fail(error);
}
#endif

} // namespace

void WriteTextureThumbnail(const std::filesystem::path& input, const std::filesystem::path& output,
                           std::int32_t longest)
{
    TextureReader reader(input);
    const PictureSize size = FitWithin({reader.Width(), reader.Height()}, std::min(longest, kLargestThumbnailSide));
    if (size.Width < 1 || size.Height < 1)
        throw PictureSizeError(size.Width, size.Height, " has no thumbnail");
    std::vector<std::uint8_t> png;
    try {
        const auto stride = static_cast<std::size_t>(size.Width) * 4;
        std::vector<std::uint8_t> rgba(stride * std::size_t(size.Height));
        const bool alpha = ReadScaledRows(reader, size, ByteOrder::Rgba, rgba.data(), std::ptrdiff_t(stride));
        // Encoded whole before the output is touched, so a failure leaves the output as it was.
        // No text chunks: the thumbnail service that runs us writes Thumb::URI and Thumb::MTime
        // into the entry it makes of this file.
        png = EncodeThumbnailPng(size.Width, size.Height, rgba.data(), std::ptrdiff_t(stride), alpha);
    } catch (const std::bad_alloc&) {
        throw NotEnoughMemoryError(size.Width, size.Height);
    }
    WriteInto(png, output);
}

} // namespace tqx
