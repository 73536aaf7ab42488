#pragma once

// The text of the pixel inspector (the status bar's fifth panel) and the stored words it shows.

#include <QImage>
#include <QPoint>
#include <QString>

#include <cstdint>
#include <optional>

#include "ShownPicture.h"
#include "TextureFormat.h"

// The stored word of pixel (x, y) of the shown texture, read from its file again, or nothing when
// no texture is shown, or its file is gone, has changed since it was read (its stamp's size or
// time), or cannot be read.
std::optional<std::uint16_t> ReadShownWord(const TShownPicture& texture, int x, int y);

// "12, 34  0xF81F  R 31/31 G 0/63 B 31/31  → 248 0 248": coordinates, the stored word, each channel
// at its own depth (channels of no bits left out; A only for layouts with top bits), and the bytes
// of the shown picture, red, green, blue. Without a word only the coordinates and the bytes.
QString TextureInspectorText(const QPoint& at, std::optional<std::uint16_t> word, const tqx::TChannelBits& bits,
                             QRgb shown);

// "12, 34  R 248 G 0 B 0", with " A 128" for a picture with an alpha channel.
QString BitmapInspectorText(const QPoint& at, QRgb colour, bool hasAlpha);

// The inspector's text for pixel `at` of `picture`, which shows `shown`: for a texture its text with
// its stored word, unless the word no longer gives the pixel shown (the file changed since); for
// anything else the bitmap's text.
QString InspectorText(const QImage& picture, const TShownPicture& shown, const QPoint& at);
