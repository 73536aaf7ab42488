#pragma once

// The picture of a texture at its own size, as every program that is handed a texture receives it
// (the WIC decoder, the GIMP plug-in): the colour the viewer shows, and alpha by the one alpha rule
// (TextureWords.h). Pictures smaller than the texture come from ReadScaledRows (ScaledRows.h), which
// follows the same rules.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "ByteSource.h"
#include "PixelConvert.h"
#include "ScaledRows.h"
#include "TextureReader.h"
#include "TextureWords.h"

namespace tqx {

class TexturePicture {
public:
    // Opens and checks the texture as TextureReader does, and throws its FileError; a texture with a
    // side of 0 has no picture to hand over and throws NoPixelsError.
    explicit TexturePicture(std::unique_ptr<ByteSource> source);
    explicit TexturePicture(const std::filesystem::path& path);

    std::int32_t Width() const { return reader_.Width(); }
    std::int32_t Height() const { return reader_.Height(); }
    const TChannelBits& Channels() const { return reader_.Channels(); }
    std::uint32_t Version() const { return reader_.Header().Version; }

    // Whether the picture has an alpha channel: its layout has alpha bits (HasAlpha). Known from the
    // head alone, so a program can be told the pixel format before any pixel is read. A texture
    // whose alpha bits are all 0 still has the channel, every byte of it 255.
    bool HasAlphaChannel() const { return field_.Bits > 0; }

    // Whether some pixel has an alpha bit set (CarriesAlpha): false for a layout without alpha and
    // for an all-clear texture, which is opaque. Found on first use by reading the words from the
    // first row up to the first such pixel (the whole pixel block of an all-clear texture).
    bool CarriesAlpha();

    // Pixels [x, x + width) of rows [y, y + height), which must lie inside the picture, into `dst`:
    // the top row at `dst`, each following row `stride` bytes further on, BytesPerPixel(order) bytes
    // a pixel. A 4-byte order takes the alpha rule's alpha (255 without an alpha channel); a 3-byte
    // order leaves alpha out. Only those rows are read, a few at a time. Throws "Stream read error"
    // when the source no longer holds them.
    void ReadRect(std::int32_t x, std::int32_t y, std::int32_t width, std::int32_t height, ByteOrder order,
                  std::uint8_t* dst, std::ptrdiff_t stride);

private:
    TextureReader reader_;
    AlphaField field_;
    PixelConverter converter_;
    std::optional<bool> carriesAlpha_;
    std::vector<std::uint16_t> words_; // the rows being copied, kept between calls
    std::vector<std::uint8_t> bgr_;    // one row's colour before it is arranged in the order wanted
};

} // namespace tqx
