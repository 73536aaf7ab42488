#include "TextureWords.h"

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace tqx {

namespace {

// Words read at a time while making the alpha plane.
constexpr std::size_t kAlphaChunkWords = 32768;

} // namespace

AlphaField AlphaFieldOf(const TChannelBits& bits)
{
    const auto fields = WordFields(bits);
    return fields ? fields->Alpha : AlphaField{};
}

std::uint8_t AlphaOf(std::uint16_t word, const TChannelBits& bits)
{
    return AlphaOf(word, AlphaFieldOf(bits));
}

bool AnyAlphaBits(const std::uint16_t* words, std::size_t count, AlphaField field)
{
    if (field.Bits <= 0)
        return false;
    const unsigned mask = ((1u << field.Bits) - 1u) << field.Shift;
    // Every word's bits together: one pass with no branch, which the compiler turns into vector code.
    unsigned any = 0;
    for (std::size_t i = 0; i < count; ++i)
        any |= words[i];
    return (any & mask) != 0;
}

bool CarriesAlpha(TextureReader& reader)
{
    const AlphaField field = AlphaFieldOf(reader.Channels());
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (field.Bits <= 0 || width <= 0 || height <= 0)
        return false;
    const std::int32_t rowsPerChunk = std::max<std::int32_t>(1, std::int32_t(kAlphaChunkWords / std::size_t(width)));
    std::vector<std::uint16_t> words(std::size_t(std::min(rowsPerChunk, height)) * std::size_t(width));
    for (std::int32_t y = 0; y < height; y += rowsPerChunk) {
        const std::int32_t n = std::min(rowsPerChunk, height - y);
        reader.ReadWords(y, n, words.data());
        if (AnyAlphaBits(words.data(), std::size_t(n) * std::size_t(width), field))
            return true;
    }
    return false;
}

std::uint16_t ReadStoredWord(TextureReader& reader, std::int32_t x, std::int32_t y)
{
    if (x < 0 || y < 0 || x >= reader.Width() || y >= reader.Height())
        throw std::out_of_range("Pixel " + std::to_string(x) + ", " + std::to_string(y) + " is outside the " +
                                std::to_string(reader.Width()) + " x " + std::to_string(reader.Height()) +
                                " picture");
    return reader.ReadWord(x, y);
}

std::uint16_t ReadStoredWord(const std::filesystem::path& path, std::int32_t x, std::int32_t y)
{
    TextureReader reader(path);
    return ReadStoredWord(reader, x, y);
}

void ReadAlphaPlane(TextureReader& reader, std::uint8_t* dst, std::ptrdiff_t stride)
{
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (width <= 0 || height <= 0)
        return;
    const AlphaField field = AlphaFieldOf(reader.Channels());
    const std::int32_t rowsPerChunk = std::max<std::int32_t>(1, std::int32_t(kAlphaChunkWords / std::size_t(width)));
    std::vector<std::uint16_t> words(std::size_t(rowsPerChunk) * std::size_t(width));
    for (std::int32_t y = 0; y < height; y += rowsPerChunk) {
        const std::int32_t n = std::min(rowsPerChunk, height - y);
        reader.ReadWords(y, n, words.data());
        for (std::int32_t r = 0; r < n; ++r) {
            std::uint8_t* out = dst + std::ptrdiff_t(y + r) * stride;
            const std::uint16_t* in = words.data() + std::size_t(r) * std::size_t(width);
            for (std::int32_t x = 0; x < width; ++x)
                out[x] = AlphaOf(in[x], field);
        }
    }
}

} // namespace tqx
