#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>

// The program's artwork lives in a static library; its resources must be registered once before use.
void InitResources();

// The resource path of the picture named `name` ("MAINICON", "glyphs/save"): a PNG file, with one of
// twice the size beside it ("glyphs/save@2x.png") that QIcon and QPixmap take on screens of twice
// the density.
QString ArtworkPath(QStringView name);
// The SVG file the program icon ("MAINICON") and the document icon ("XTQX") are drawn from.
QString ArtworkSvgPath(QStringView name);
// The icon of the picture named `name`, both sizes. Read as PNG by name: a reader left to find the
// format by itself first asks every image-format plugin whether it would rather read the file, which
// loads them all (and what they link), a cost the window's start-up would pay for its first icon.
QIcon ArtworkIcon(QStringView name);
