#include "BmpWriter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <string>

#include "FileError.h"
#include "TextureFormat.h"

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

// Rows are gathered and handed to the file this many bytes at a time: each write call costs far more
// than copying a row, so few large writes beat one per row.
constexpr std::size_t kWriteBufferBytes = 256 * 1024;

// The size is checked before the temporary file is created.
const std::filesystem::path& CheckedTarget(const std::filesystem::path& target, std::int32_t width,
                                           std::int32_t height)
{
    BmpWriter::CheckSize(width, height);
    return target;
}

// True if every row's padding, the bytes after its 3 * width bytes of pixels, is zero.
bool PaddingIsZero(const std::uint8_t* rows, std::int32_t rowCount, std::size_t data, std::size_t padded)
{
    for (std::int32_t r = 0; r < rowCount; ++r, rows += padded)
        for (std::size_t i = data; i < padded; ++i)
            if (rows[i] != 0)
                return false;
    return true;
}

void Flush(AtomicFile& file, std::vector<std::uint8_t>& buffer)
{
    file.Write(buffer.data(), buffer.size());
    buffer.clear();
}

} // namespace

void BmpWriter::CheckSize(std::int32_t width, std::int32_t height)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension ||
        FileSize(width, height) > std::numeric_limits<std::uint32_t>::max())
        throw PictureSizeError(width, height, " is too large for a BMP file");
}

std::uint64_t BmpWriter::FileSize(std::int32_t width, std::int32_t height)
{
    return kFileHeaderSize + kInfoHeaderSize + RowBytes(width) * std::uint64_t(height);
}

std::size_t BmpWriter::FileRowBytes(std::int32_t width)
{
    return static_cast<std::size_t>(RowBytes(width));
}

BmpWriter::BmpWriter(const std::filesystem::path& target, std::int32_t width, std::int32_t height,
                     IfExists ifExists)
    : file_(CheckedTarget(target, width, height), {.ifExists = ifExists}), width_(width), height_(height)
{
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

    // rowBuffer_ collects the header and then, for WriteRows, whole padded rows.
    rowBuffer_.assign(h.begin(), h.end());
}

void BmpWriter::WriteRows(const std::uint8_t* first, std::int32_t rowCount, std::ptrdiff_t stride)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_)
        file_.Fail();
    const std::size_t data = std::size_t(width_) * 3;
    const std::size_t padded = static_cast<std::size_t>(RowBytes(width_));
    if (stride == static_cast<std::ptrdiff_t>(padded) && PaddingIsZero(first, rowCount, data, padded))
        return WriteFileRows(first, rowCount);
    // The buffer holds at least one row and never more than the file needs.
    const std::size_t capacity = static_cast<std::size_t>(std::max<std::uint64_t>(
        padded, std::min<std::uint64_t>(FileSize(width_, height_), kWriteBufferBytes)));
    if (rowBuffer_.capacity() < capacity)
        rowBuffer_.reserve(capacity);
    for (std::int32_t r = 0; r < rowCount; ++r) {
        if (rowBuffer_.size() + padded > rowBuffer_.capacity())
            Flush(file_, rowBuffer_);
        const std::uint8_t* row = first + r * stride;
        rowBuffer_.insert(rowBuffer_.end(), row, row + data);
        rowBuffer_.resize(rowBuffer_.size() + (padded - data), 0);
    }
    rowsWritten_ += rowCount;
}

void BmpWriter::WriteFileRows(const std::uint8_t* rows, std::int32_t rowCount)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_)
        file_.Fail();
    Flush(file_, rowBuffer_);
    file_.Write(rows, std::size_t(rowCount) * static_cast<std::size_t>(RowBytes(width_)));
    rowsWritten_ += rowCount;
}

void BmpWriter::Commit()
{
    if (rowsWritten_ != height_)
        file_.Fail();
    Flush(file_, rowBuffer_);
    file_.Commit();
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
