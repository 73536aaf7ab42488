#pragma once

#include <QByteArray>
#include <QImageIOHandler>
#include <QSize>

// Reads and writes .tqx textures for every Qt program (QImageReader, QImage::load, QImageWriter).
//
// Reading gives the picture the viewer shows plus the layout's alpha bits, as an image with alpha
// exactly when the layout has alpha bits (tqx::HasAlpha; a texture whose alpha bits are all 0 is
// opaque, every alpha 255): RGBA8888 or RGBX8888, as option(ImageFormat) says before. Size comes
// from the header alone; ScaledSize no larger than the texture gives each pixel the mean of its box
// of texels. A seekable device is read at offsets and left where it was; a sequential one is decoded
// as its bytes come (tqx::TextureStream), no more than a piece and a row of them held, and not read
// past the texture. Writing encodes as tqxconv --encode does, through the same TextureWriter, in the
// layout named by SubType ("5-6-5-0" when none is given); a picture no texture can hold (a side
// above 65535) is refused before a byte reaches the device.
class TqxImageHandler : public QImageIOHandler {
public:
    // canRead(device()), as kimageformats' handlers do: one rule, whether Qt was told the format or
    // not. A texture whose counts the rule finds implausible is still read when the format is named.
    bool canRead() const override;
    bool read(QImage* image) override;
    bool write(const QImage& image) override;

    bool supportsOption(ImageOption option) const override;
    QVariant option(ImageOption option) const override;
    void setOption(ImageOption option, const QVariant& value) override;

    // Whether the contents show `device` to hold a texture (Qt asks this of every plugin for a
    // device of unknown format): the one recognition rule (tqx::LooksLikeTexture, its descriptor
    // read where the head puts it, after an extra block too) and, where the device knows its size,
    // as many bytes as the head implies, and a picture of at least one pixel. A sequential device
    // is read up to the end of the channel descriptor; the device is left where it was.
    static bool canRead(QIODevice* device);

private:
    QSize scaledSize_;
    QByteArray subType_;
};
