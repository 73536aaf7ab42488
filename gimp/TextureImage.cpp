#include "TextureImage.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "FileError.h"
#include "ScaledRows.h"
#include "TextureLayout.h"
#include "TexturePicture.h"
#include "TextureReader.h"
#include "TextureWords.h"
#include "TextureWriter.h"

namespace tqxgimp {

namespace {

// Rows moved between the file and GIMP at a time: about this many bytes of pixels, at least a row.
constexpr std::size_t kBandBytes = 1 << 20;

std::int32_t BandRows(std::int32_t width, std::int32_t height)
{
    const std::size_t rowBytes = std::max<std::size_t>(std::size_t(width) * 4, 1);
    return std::clamp<std::int32_t>(std::int32_t(kBandBytes / rowBytes), 1, std::max(height, 1));
}

struct BufferUnref {
    void operator()(GeglBuffer* buffer) const { g_object_unref(buffer); }
};
using BufferPtr = std::unique_ptr<GeglBuffer, BufferUnref>;

// Deletes the image unless it is released: a load that fails leaves nothing open.
class ImageGuard {
public:
    explicit ImageGuard(gint32 image) : image_(image) {}
    ImageGuard(const ImageGuard&) = delete;
    ImageGuard& operator=(const ImageGuard&) = delete;
    ~ImageGuard()
    {
        if (image_ != -1)
            gimp_image_delete(image_);
    }
    gint32 Get() const { return image_; }
    gint32 Release() { return std::exchange(image_, -1); }

private:
    gint32 image_;
};

GeglRectangle Band(std::int32_t width, std::int32_t first, std::int32_t rows)
{
    GeglRectangle band;
    band.x = 0;
    band.y = first;
    band.width = width;
    band.height = rows;
    return band;
}

// A new RGB image, refused as a picture GIMP cannot make.
gint32 NewImage(std::int32_t width, std::int32_t height)
{
    const gint32 image = gimp_image_new(width, height, GIMP_RGB);
    if (image == -1)
        throw tqx::PictureSizeError(width, height, " cannot be made in GIMP", tqx::ErrorCode::NotEnoughMemory);
    return image;
}

// The image's one layer, RGBA or RGB.
gint32 AddLayer(gint32 image, std::int32_t width, std::int32_t height, bool alpha)
{
    const gint32 layer = gimp_layer_new(image, "Background", width, height, alpha ? GIMP_RGBA_IMAGE : GIMP_RGB_IMAGE,
                                        100.0, gimp_image_get_default_new_layer_mode(image));
    gimp_image_insert_layer(image, layer, -1, 0);
    return layer;
}

} // namespace

gint32 LoadTextureImage(const std::filesystem::path& path, const char* name)
{
    // GIMP has no empty images: the picture refuses a texture without pixels.
    tqx::TexturePicture picture(path);
    const std::int32_t width = picture.Width();
    const std::int32_t height = picture.Height();
    const bool hasAlpha = picture.HasAlphaChannel();
    const tqx::ByteOrder order = hasAlpha ? tqx::ByteOrder::Rgba : tqx::ByteOrder::Rgb;

    ImageGuard image(NewImage(width, height));
    gimp_image_set_filename(image.Get(), name);
    const gint32 layer = AddLayer(image.Get(), width, height, hasAlpha);
    if (const std::optional<ExportOptions> own = TextureOptions(picture.Channels(), picture.Version()))
        KeepImageOptions(image.Get(), *own);

    const std::int32_t bandRows = BandRows(width, height);
    const std::size_t rowBytes = std::size_t(width) * tqx::BytesPerPixel(order);
    std::vector<std::uint8_t> pixels(std::size_t(bandRows) * rowBytes);
    const Babl* format = babl_format(hasAlpha ? "R'G'B'A u8" : "R'G'B' u8");
    const BufferPtr buffer(gimp_drawable_get_buffer(layer));
    for (std::int32_t first = 0; first < height; first += bandRows) {
        const std::int32_t rows = std::min(bandRows, height - first);
        picture.ReadRect(0, first, width, rows, order, pixels.data(), std::ptrdiff_t(rowBytes));
        const GeglRectangle band = Band(width, first, rows);
        gegl_buffer_set(buffer.get(), &band, 0, format, pixels.data(), GEGL_AUTO_ROWSTRIDE);
    }
    return image.Release();
}

TextureThumbnail LoadTextureThumbnail(const std::filesystem::path& path, std::int32_t longest)
{
    tqx::TextureReader reader(path);
    const std::int32_t width = reader.Width();
    const std::int32_t height = reader.Height();
    if (width == 0 || height == 0)
        throw tqx::NoPixelsError(width, height);
    const tqx::PictureSize size = tqx::FitWithin({width, height}, std::clamp(longest, 1, kLargestThumbnailSide));
    // At most kLargestThumbnailSide squared pixels.
    const std::size_t stride = std::size_t(size.Width) * 4;
    std::vector<std::uint8_t> rgba(stride * std::size_t(size.Height));
    const bool alpha = tqx::ReadScaledRows(reader, size, tqx::ByteOrder::Rgba, rgba.data(), std::ptrdiff_t(stride));

    ImageGuard image(NewImage(size.Width, size.Height));
    const gint32 layer = AddLayer(image.Get(), size.Width, size.Height, alpha);
    // Without alpha every alpha byte is 255 (ReadScaledRows), which the RGB layer drops.
    const BufferPtr buffer(gimp_drawable_get_buffer(layer));
    const GeglRectangle whole = Band(size.Width, 0, size.Height);
    gegl_buffer_set(buffer.get(), &whole, 0, babl_format("R'G'B'A u8"), rgba.data(), GEGL_AUTO_ROWSTRIDE);

    TextureThumbnail thumbnail;
    thumbnail.Width = width;
    thumbnail.Height = height;
    thumbnail.Type = tqx::HasAlpha(reader.Channels()) ? GIMP_RGBA_IMAGE : GIMP_RGB_IMAGE;
    thumbnail.Image = image.Release();
    return thumbnail;
}

void ExportTexture(gint32 drawable, const std::filesystem::path& path, const ExportOptions& options)
{
    const tqx::TChannelBits bits = tqx::ParseLayout(options.Layout);
    const std::int32_t width = gimp_drawable_width(drawable);
    const std::int32_t height = gimp_drawable_height(drawable);
    tqx::TextureWriter writer(path, width, height, bits, std::uint32_t(options.Version), options.Dither != 0);

    const std::int32_t bandRows = BandRows(width, height);
    const std::size_t bandPixels = std::size_t(bandRows) * std::size_t(width);
    std::vector<std::uint8_t> rgba(bandPixels * 4);
    const Babl* format = babl_format("R'G'B'A u8");
    const BufferPtr buffer(gimp_drawable_get_buffer(drawable));
    for (std::int32_t first = 0; first < height; first += bandRows) {
        const std::int32_t rows = std::min(bandRows, height - first);
        const GeglRectangle band = Band(width, first, rows);
        gegl_buffer_get(buffer.get(), &band, 1.0, format, rgba.data(), GEGL_AUTO_ROWSTRIDE, GEGL_ABYSS_NONE);
        // The writer takes blue-green-red-alpha.
        const std::size_t count = std::size_t(rows) * std::size_t(width);
        for (std::size_t i = 0; i < count; ++i)
            std::swap(rgba[4 * i], rgba[4 * i + 2]);
        writer.WriteRows(rgba.data(), rows, std::ptrdiff_t(width) * 4);
    }
    writer.Commit();
}

} // namespace tqxgimp
