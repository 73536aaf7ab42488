#include "TextureWriter.h"

#include <bit>
#include <cstring>
#include <vector>

#include "EncodeKernels.h"
#include "FileError.h"

namespace tqx {

TextureWriter::TextureWriter(const std::filesystem::path& target, std::int32_t width,
                             std::int32_t height, const TChannelBits& bits, std::uint32_t version,
                             bool dither)
    : file_(target), width_(width), height_(height), encoder_(bits)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension || version > 1)
        file_.Fail();
    const std::vector<std::uint8_t> head = TextureHeadBytes(version, width, height, bits);
    file_.Write(head.data(), head.size());
    if (dither) {
        ditherer_.emplace(width, bits);
        dithered_.resize(std::size_t(width) * 4);
    }
}

void TextureWriter::WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_)
        file_.Fail();
    // The band is encoded whole and written in one piece.
    const std::size_t width = std::size_t(width_);
    words_.resize(width * std::size_t(rowCount));
    for (std::int32_t r = 0; r < rowCount; ++r) {
        const std::uint8_t* row = rows + r * stride;
        if (ditherer_) {
            std::memcpy(dithered_.data(), row, dithered_.size());
            ditherer_->DitherRow(dithered_.data());
            row = dithered_.data();
        }
        encoder_.EncodeRow(row, width, 4, words_.data() + std::size_t(r) * width);
    }
    WriteWords(words_.data(), rowCount);
}

void TextureWriter::WriteBgrRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t step)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_ || ditherer_)
        file_.Fail();
    const std::size_t width = std::size_t(width_);
    words_.resize(width * std::size_t(rowCount));
    for (std::int32_t r = 0; r < rowCount; ++r)
        encoder_.EncodeRow(rows + r * step, width, 3, words_.data() + std::size_t(r) * width);
    WriteWords(words_.data(), rowCount);
}

void TextureWriter::WriteWords(const std::uint16_t* words, std::int32_t rowCount)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_)
        file_.Fail();
    const std::size_t count = std::size_t(width_) * std::size_t(rowCount);
    if constexpr (std::endian::native == std::endian::little) {
        file_.Write(words, count * 2);
    } else {
        std::vector<unsigned char> le(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            le[2 * i] = static_cast<unsigned char>(words[i]);
            le[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
        }
        file_.Write(le.data(), le.size());
    }
    rowsWritten_ += rowCount;
}

void TextureWriter::Commit()
{
    if (rowsWritten_ != height_)
        file_.Fail();
    file_.Commit();
}

} // namespace tqx
