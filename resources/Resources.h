#pragma once

#include <QIcon>
#include <QString>
#include <QStringView>

// The program's artwork lives in a static library; its resources must be registered once before use.
void InitResources();

// The SVG file the program icon ("MAINICON") and the document icon ("XTQX") are drawn from.
QString ArtworkSvgPath(QStringView name);
// The icon of the picture named `name` ("MAINICON", "glyphs/save"): its PNG file and the one of twice
// its size ("glyphs/save@2x.png"), which screens of twice the density are given. The files are read
// when the icon is first drawn or measured, so a window's hidden buttons read none before its first
// paint. Read as PNG by name: a reader left to find the format by itself first asks every
// image-format plugin whether it would rather read the file, which loads them all (and what they
// link), a cost the window's start-up would pay for its first icon.
QIcon ArtworkIcon(QStringView name);
