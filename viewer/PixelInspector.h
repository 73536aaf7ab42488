#pragma once

// The text of the pixel inspector (the status bar's fifth panel) and the stored words it shows.

#include <QDateTime>
#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

#include "TextureFormat.h"

// The shown texture: its file, how the file looked when it was read, and its picture's layout.
struct TShownTexture {
    QString Path;
    qint64 FileSize = -1;
    QDateTime Modified;
    int Width = 0;
    int Height = 0;
    tqx::TChannelBits Channels;
};

// The stored word of pixel (x, y), read from the file again, or nothing when the file is gone, has
// changed since it was shown (size or time), or cannot be read.
std::optional<std::uint16_t> ReadShownWord(const TShownTexture& texture, int x, int y);

// "12, 34  0xF81F  R 31/31 G 0/63 B 31/31  → 248 0 248": coordinates, the stored word, each channel
// at its own depth (channels of no bits left out; A only for layouts with top bits), and the bytes
// of the shown picture, red, green, blue. Without a word only the coordinates and the bytes.
QString TextureInspectorText(const QPoint& at, std::optional<std::uint16_t> word, const tqx::TChannelBits& bits,
                             QRgb shown);

// "12, 34  R 248 G 0 B 0", with " A 128" for a picture with an alpha channel.
QString BitmapInspectorText(const QPoint& at, QRgb colour, bool hasAlpha);

// The inspector's text for pixel `at` of `picture`, which shows `texture` (Path "" for a BMP): the
// texture's text with its stored word, unless the word no longer gives the pixel shown (the file
// changed since), or the bitmap's text.
QString InspectorText(const QImage& picture, const TShownTexture& texture, const QPoint& at);
