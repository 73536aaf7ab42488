#include "TextureWriter.h"

#include <bit>
#include <cstring>
#include <vector>

#include "EncodeKernels.h"
#include "FileError.h"

namespace tqx {

TextureWriter::TextureWriter(std::int32_t width, std::int32_t height, const TChannelBits& bits,
                             std::uint32_t version, bool dither)
    : width_(width), height_(height), encoder_(bits)
{
    CheckPictureSize(width, height);
    if (version > 1)
        throw FileError(ErrorCode::UnsupportedVersion, kUnsupportedVersion);
    if (dither) {
        ditherer_.emplace(width, bits);
        dithered_.resize(std::size_t(width) * 4);
    }
}

TextureWriter::TextureWriter(const std::filesystem::path& target, std::int32_t width,
                             std::int32_t height, const TChannelBits& bits, std::uint32_t version,
                             bool dither, IfExists ifExists)
    : TextureWriter(width, height, bits, version, dither)
{
    file_ = std::make_unique<AtomicFile>(target, AtomicFileOptions{.ifExists = ifExists});
    Begin(*file_, version, bits);
}

TextureWriter::TextureWriter(ByteSink& sink, std::int32_t width, std::int32_t height,
                             const TChannelBits& bits, std::uint32_t version, bool dither)
    : TextureWriter(width, height, bits, version, dither)
{
    Begin(sink, version, bits);
}

void TextureWriter::Begin(ByteSink& sink, std::uint32_t version, const TChannelBits& bits)
{
    sink_ = &sink;
    const std::vector<std::uint8_t> head = TextureHeadBytes(version, width_, height_, bits);
    sink_->Write(head.data(), head.size());
}

void TextureWriter::WriteRows(const std::uint8_t* rows, std::int32_t rowCount, std::ptrdiff_t stride)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_)
        sink_->Fail();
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
        sink_->Fail();
    const std::size_t width = std::size_t(width_);
    words_.resize(width * std::size_t(rowCount));
    for (std::int32_t r = 0; r < rowCount; ++r)
        encoder_.EncodeRow(rows + r * step, width, 3, words_.data() + std::size_t(r) * width);
    WriteWords(words_.data(), rowCount);
}

void TextureWriter::WriteWords(const std::uint16_t* words, std::int32_t rowCount)
{
    if (rowCount < 0 || rowCount > height_ - rowsWritten_)
        sink_->Fail();
    const std::size_t count = std::size_t(width_) * std::size_t(rowCount);
    if constexpr (std::endian::native == std::endian::little) {
        sink_->Write(words, count * 2);
    } else {
        std::vector<unsigned char> le(count * 2);
        for (std::size_t i = 0; i < count; ++i) {
            le[2 * i] = static_cast<unsigned char>(words[i]);
            le[2 * i + 1] = static_cast<unsigned char>(words[i] >> 8);
        }
        sink_->Write(le.data(), le.size());
    }
    rowsWritten_ += rowCount;
}

void TextureWriter::Commit()
{
    if (rowsWritten_ != height_)
        sink_->Fail();
    sink_->Commit();
}

} // namespace tqx
