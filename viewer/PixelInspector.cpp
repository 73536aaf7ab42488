#include "PixelInspector.h"

#include <QFileInfo>

#include <algorithm>
#include <exception>

#include "FsPath.h"
#include "PixelConvert.h"
#include "TextureWords.h"

namespace {

// The layout's fields as bit ranges of the word, when the counts describe a 16-bit word at all.
struct Fields {
    int blue, green, red, alpha; // counts, all fitting in 16 bits together
};

std::optional<Fields> FieldsOf(const tqx::TChannelBits& bits)
{
    auto ok = [](std::int32_t n) { return n >= 0 && n <= 16; };
    if (!ok(bits.RedBits) || !ok(bits.GreenBits) || !ok(bits.BlueBits) || !ok(bits.AlphaBits))
        return std::nullopt;
    const int colour = bits.BlueBits + bits.GreenBits + bits.RedBits;
    if (colour > 16)
        return std::nullopt;
    return Fields{bits.BlueBits, bits.GreenBits, bits.RedBits, std::min<int>(bits.AlphaBits, 16 - colour)};
}

unsigned Field(std::uint16_t word, int shift, int count)
{
    return count <= 0 ? 0u : (unsigned(word) >> shift) & ((1u << count) - 1u);
}

QString Coordinates(const QPoint& at)
{
    return QStringLiteral("%1, %2").arg(at.x()).arg(at.y());
}

} // namespace

std::optional<std::uint16_t> ReadShownWord(const TShownPicture& texture, int x, int y)
{
    if (!texture.IsTexture() || x < 0 || y < 0 || x >= texture.Width || y >= texture.Height)
        return std::nullopt;
    const QFileInfo info(texture.Path);
    if (!info.isFile() || info.size() != texture.Stamp.Size || info.lastModified() != texture.Stamp.Modified)
        return std::nullopt;
    try {
        return tqx::ReadStoredWord(ToFsPath(texture.Path), x, y);
    } catch (const std::exception&) {
        return std::nullopt; // gone or replaced since the look above
    }
}

QString TextureInspectorText(const QPoint& at, std::optional<std::uint16_t> word, const tqx::TChannelBits& bits,
                             QRgb shown)
{
    QString text = Coordinates(at);
    if (word) {
        text += QStringLiteral("  0x") + QString::number(*word, 16).rightJustified(4, QLatin1Char('0')).toUpper();
        if (const auto f = FieldsOf(bits)) {
            QStringList parts;
            auto add = [&](const char* name, int shift, int count) {
                if (count > 0)
                    parts << QStringLiteral("%1 %2/%3").arg(QLatin1String(name)).arg(Field(*word, shift, count))
                                 .arg((1u << count) - 1u);
            };
            add("R", f->blue + f->green, f->red);
            add("G", f->blue, f->green);
            add("B", 0, f->blue);
            add("A", f->blue + f->green + f->red, f->alpha);
            if (!parts.isEmpty())
                text += QStringLiteral("  ") + parts.join(QLatin1Char(' '));
        }
    }
    text += QStringLiteral("  \u2192 %1 %2 %3").arg(qRed(shown)).arg(qGreen(shown)).arg(qBlue(shown));
    return text;
}

QString BitmapInspectorText(const QPoint& at, QRgb colour, bool hasAlpha)
{
    QString text = Coordinates(at) +
                   QStringLiteral("  R %1 G %2 B %3").arg(qRed(colour)).arg(qGreen(colour)).arg(qBlue(colour));
    if (hasAlpha)
        text += QStringLiteral(" A %1").arg(qAlpha(colour));
    return text;
}

QString InspectorText(const QImage& picture, const TShownPicture& texture, const QPoint& at)
{
    const QRgb shown = picture.pixel(at);
    if (!texture.IsTexture())
        return BitmapInspectorText(at, shown, picture.hasAlphaChannel());
    std::optional<std::uint16_t> word = ReadShownWord(texture, at.x(), at.y());
    if (word) {
        std::uint8_t bgr[3];
        tqx::PixelConverter(texture.Channels).ConvertPixel(*word, bgr);
        if (qRgb(bgr[2], bgr[1], bgr[0]) != (shown | 0xFF000000u))
            word.reset();
    }
    return TextureInspectorText(at, word, texture.Channels, shown);
}
