#include "PixelInspector.h"

#include <algorithm>
#include <exception>

#include "FsPath.h"
#include "PixelConvert.h"
#include "TextureLayout.h"
#include "TextureWords.h"

namespace {

QString Coordinates(const QPoint& at)
{
    return QStringLiteral("%1, %2").arg(at.x()).arg(at.y());
}

} // namespace

std::optional<std::uint16_t> ReadShownWord(const TShownPicture& texture, int x, int y)
{
    if (!texture.IsTexture() || x < 0 || y < 0 || x >= texture.Width || y >= texture.Height)
        return std::nullopt;
    const TFileStatus now = FileStatusOf(texture.Path);
    if (!now.IsFile || now.Size != texture.Stamp.Size || now.Modified != texture.Stamp.Modified)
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
        if (const auto f = tqx::WordFields(bits)) {
            QStringList parts;
            auto add = [&](const char* name, tqx::TWordField field) {
                if (field.Bits > 0)
                    parts << QStringLiteral("%1 %2/%3").arg(QLatin1String(name)).arg(tqx::FieldValue(*word, field))
                                 .arg((1u << field.Bits) - 1u);
            };
            add("R", f->Red);
            add("G", f->Green);
            add("B", f->Blue);
            add("A", f->Alpha);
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
