#include "TextureWriter.h"

#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

#include "EncodeKernels.h"
#include "TextureError.h"

namespace tqx {

namespace {

void StoreU32(std::vector<unsigned char>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

} // namespace

TChannelBits ParseLayout(const std::string& text)
{
    std::int32_t counts[4] = {-1, -1, -1, -1};
    const char* p = text.data();
    const char* end = text.data() + text.size();
    bool ok = true;
    for (int i = 0; i < 4 && ok; ++i) {
        if (i > 0) {
            ok = p < end && *p == '-';
            ++p;
        }
        if (!ok)
            break;
        const auto [next, ec] = std::from_chars(p, end, counts[i]);
        ok = ec == std::errc() && next != p && counts[i] >= 0 && counts[i] <= 8;
        p = next;
    }
    ok = ok && p == end;
    const TChannelBits bits{counts[0], counts[1], counts[2], counts[3]};
    if (!ok || bits.RedBits + bits.GreenBits + bits.BlueBits + bits.AlphaBits != 16 ||
        bits.GreenBits + bits.BlueBits < 8 || bits.RedBits + bits.GreenBits + bits.BlueBits < 8)
        throw TextureError(ErrorCode::UnsupportedLayout, "Unsupported layout '" + text +
                           "': give R-G-B-A counts of 0 to 8 bits adding up to 16, such as 5-6-5-0");
    return bits;
}

PixelEncoder::PixelEncoder(const TChannelBits& bits)
    : blueDrop_(8u - unsigned(bits.BlueBits)), greenDrop_(8u - unsigned(bits.GreenBits)),
      redDrop_(8u - unsigned(bits.RedBits)), alphaDrop_(8u - unsigned(bits.AlphaBits)),
      greenAt_(unsigned(bits.BlueBits)), redAt_(unsigned(bits.BlueBits + bits.GreenBits)),
      alphaAt_(unsigned(bits.BlueBits + bits.GreenBits + bits.RedBits)),
      bgr_(detail::EncodeFieldsOf(bits)), bgrLoop_(detail::AvailableEncodeKernels().back().run)
{
    // With no alpha bits, alpha >> 8 is 0 and its position (16) lies outside the word.
}

void PixelEncoder::EncodeRow(const std::uint8_t* src, std::size_t count, int bytesPerPixel,
                             std::uint16_t* dst) const
{
    if (bytesPerPixel == 3) {
        bgrLoop_(bgr_, src, count, dst);
        return;
    }
    // The shifts in locals: with a fixed stride and shifts the same for every pixel the compiler
    // turns the loop into vector code.
    const unsigned bd = blueDrop_, gd = greenDrop_, rd = redDrop_, ad = alphaDrop_;
    const unsigned ga = greenAt_, ra = redAt_, aa = alphaAt_;
    for (std::size_t i = 0; i < count; ++i) {
        // The pixel as one little-endian word: blue in the low byte, alpha in the high one.
        const std::uint8_t* p = src + 4 * i;
        const std::uint32_t v = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
                                std::uint32_t{p[3]} << 24;
        dst[i] = static_cast<std::uint16_t>((v & 0xFFu) >> bd | ((v >> 8) & 0xFFu) >> gd << ga |
                                            ((v >> 16) & 0xFFu) >> rd << ra | (v >> 24) >> ad << aa);
    }
}

TextureWriter::TextureWriter(const std::filesystem::path& target, std::int32_t width,
                             std::int32_t height, const TChannelBits& bits, std::uint32_t version,
                             bool dither)
    : file_(target), width_(width), height_(height), encoder_(bits)
{
    if (width < 0 || height < 0 || width > kMaxDimension || height > kMaxDimension || version > 1)
        file_.Fail();
    std::vector<unsigned char> head;
    StoreU32(head, version);
    StoreU32(head, static_cast<std::uint32_t>(width));
    StoreU32(head, static_cast<std::uint32_t>(height));
    if (version == 0)
        StoreU32(head, 0); // no extra block
    for (std::int32_t count : {bits.RedBits, bits.GreenBits, bits.BlueBits, bits.AlphaBits})
        StoreU32(head, static_cast<std::uint32_t>(count));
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
