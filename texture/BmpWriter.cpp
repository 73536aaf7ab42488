#include "BmpWriter.h"

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>
#include <string>
#include <system_error>

#include "TextureError.h"
#include "TextureFormat.h"

#ifdef _WIN32
#include <process.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tqx {

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;

std::uint64_t RowBytes(std::int32_t width)
{
    return (std::uint64_t(width) * 3 + 3) & ~std::uint64_t{3};
}

void StoreU16(unsigned char* p, std::uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void StoreU32(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Opens a new file beside the target that no one else has, readable as an ordinary file would be
// once it is renamed into place.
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

std::uint64_t BmpWriter::FileSize(std::int32_t width, std::int32_t height)
{
    return kFileHeaderSize + kInfoHeaderSize + RowBytes(width) * std::uint64_t(height);
}

BmpWriter::BmpWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height)
    : target_(target), width_(width), height_(height)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension ||
        FileSize(width, height) > std::numeric_limits<std::uint32_t>::max())
        throw TextureError("Picture size " + std::to_string(width) + " x " + std::to_string(height) +
                           " is too large for a BMP file");

    file_ = CreateTemporary(target_, temp_);
    if (!file_)
        throw TextureError(CannotCreateFileMessage(PathText(target_)));

    const std::uint64_t imageSize = RowBytes(width) * std::uint64_t(height);
    std::array<unsigned char, kFileHeaderSize + kInfoHeaderSize> h{};
    h[0] = 'B';
    h[1] = 'M';
    StoreU32(&h[2], static_cast<std::uint32_t>(FileSize(width, height)));
    StoreU32(&h[10], kFileHeaderSize + kInfoHeaderSize); // offset of the pixels
    unsigned char* info = &h[kFileHeaderSize];
    StoreU32(info + 0, kInfoHeaderSize);
    StoreU32(info + 4, static_cast<std::uint32_t>(width));
    StoreU32(info + 8, static_cast<std::uint32_t>(height)); // positive: bottom-up rows
    StoreU16(info + 12, 1);                                 // planes
    StoreU16(info + 14, 24);                                // bits per pixel
    StoreU32(info + 16, 0);                                 // BI_RGB, uncompressed
    StoreU32(info + 20, static_cast<std::uint32_t>(imageSize));
    StoreU32(info + 24, 2835); // 72 dpi, as pixels per metre
    StoreU32(info + 28, 2835);
    // Colour-table counts (info + 32, info + 36) stay 0: a 24-bit picture has no palette.
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size())
        Fail();
    rowBuffer_.assign(static_cast<std::size_t>(RowBytes(width)), 0);
}

BmpWriter::~BmpWriter()
{
    if (file_) {
        std::fclose(file_);
        std::error_code ec;
        std::filesystem::remove(temp_, ec);
    }
}

void BmpWriter::Fail()
{
    std::fclose(file_);
    file_ = nullptr;
    std::error_code ec;
    std::filesystem::remove(temp_, ec);
    throw TextureError("Cannot write file " + PathText(target_));
}

void BmpWriter::WriteRows(const std::uint8_t* first, std::int32_t rowCount, std::ptrdiff_t stride)
{
    if (!file_ || rowCount < 0 || rowCount > height_ - rowsWritten_)
        throw TextureError("Cannot write file " + PathText(target_));
    const std::size_t data = std::size_t(width_) * 3;
    const std::size_t padded = rowBuffer_.size();
    for (std::int32_t r = 0; r < rowCount; ++r) {
        const std::uint8_t* row = first + r * stride;
        if (padded == data) {
            if (data && std::fwrite(row, 1, data, file_) != data)
                Fail();
        } else {
            std::memcpy(rowBuffer_.data(), row, data);
            if (std::fwrite(rowBuffer_.data(), 1, padded, file_) != padded)
                Fail();
        }
    }
    rowsWritten_ += rowCount;
}

void BmpWriter::Commit()
{
    if (!file_ || rowsWritten_ != height_)
        throw TextureError("Cannot write file " + PathText(target_));
    const bool flushed = std::fflush(file_) == 0 && !std::ferror(file_);
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    std::error_code ec;
    if (flushed && closed)
        std::filesystem::rename(temp_, target_, ec);
    if (!flushed || !closed || ec) {
        std::filesystem::remove(temp_, ec);
        throw TextureError("Cannot write file " + PathText(target_));
    }
}

void WriteBmp24(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
                const std::uint8_t* topRow, std::ptrdiff_t stride)
{
    BmpWriter writer(target, width, height);
    if (height > 0)
        writer.WriteRows(topRow + (height - 1) * stride, height, -stride);
    writer.Commit();
}

} // namespace tqx
