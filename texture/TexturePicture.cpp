#include "TexturePicture.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "FileError.h"

namespace tqx {

namespace {

// Words read at a time: a few rows of a wide picture, many of a narrow one.
constexpr std::int64_t kWordsPerRead = 32768;

TextureReader Checked(TextureReader reader)
{
    if (reader.Width() == 0 || reader.Height() == 0)
        throw NoPixelsError(reader.Width(), reader.Height());
    return reader;
}

} // namespace

TexturePicture::TexturePicture(std::unique_ptr<ByteSource> source)
    : reader_(Checked(TextureReader(std::move(source)))), field_(AlphaFieldOf(reader_.Channels())),
      converter_(reader_.Channels())
{
}

TexturePicture::TexturePicture(const std::filesystem::path& path)
    : reader_(Checked(TextureReader(path))), field_(AlphaFieldOf(reader_.Channels())),
      converter_(reader_.Channels())
{
}

bool TexturePicture::CarriesAlpha()
{
    if (!carriesAlpha_)
        carriesAlpha_ = tqx::CarriesAlpha(reader_);
    return *carriesAlpha_;
}

void TexturePicture::ReadRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height,
                              ByteOrder order, std::uint8_t* dst, std::ptrdiff_t stride)
{
    // 64-bit sums: x + width cannot overflow.
    if (x < 0 || y < 0 || width < 0 || height < 0 || std::int64_t{x} + width > Width() ||
        std::int64_t{y} + height > Height())
        throw FileError(ErrorCode::StreamRead, kStreamReadError);
    if (width == 0 || height == 0)
        return;

    const bool withAlpha = BytesPerPixel(order) == 4;
    const bool blueFirst = order == ByteOrder::Bgra || order == ByteOrder::Bgr;
    // The alpha rule: the field's value where some pixel has an alpha bit set, else opaque.
    const bool alphaFromWords = withAlpha && HasAlphaChannel() && CarriesAlpha();

    const std::int64_t fullWidth = Width();
    const std::int32_t rowsPerRead = static_cast<std::int32_t>(std::max<std::int64_t>(1, kWordsPerRead / fullWidth));
    const std::int32_t chunkRows = std::min(rowsPerRead, height);
    words_.resize(static_cast<std::size_t>(fullWidth * chunkRows));
    const auto count = static_cast<std::size_t>(width);
    bgr_.resize(count * 3);

    for (std::int32_t done = 0; done < height;) {
        const std::int32_t rows = std::min(chunkRows, height - done);
        reader_.ReadWords(y + done, rows, words_.data());
        for (std::int32_t i = 0; i < rows; ++i) {
            const std::uint16_t* words = words_.data() + static_cast<std::size_t>(fullWidth * i) + x;
            std::uint8_t* out = dst + std::ptrdiff_t(done + i) * stride;
            if (order == ByteOrder::Bgr) {
                converter_.ConvertRow(words, count, out);
                continue;
            }
            converter_.ConvertRow(words, count, bgr_.data());
            const std::uint8_t* in = bgr_.data();
            for (std::size_t p = 0; p < count; ++p, in += 3) {
                out[0] = blueFirst ? in[0] : in[2];
                out[1] = in[1];
                out[2] = blueFirst ? in[2] : in[0];
                if (withAlpha) {
                    out[3] = alphaFromWords ? AlphaOf(words[p], field_) : 255;
                    out += 4;
                } else {
                    out += 3;
                }
            }
        }
        done += rows;
    }
}

} // namespace tqx
