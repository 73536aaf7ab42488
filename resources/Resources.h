#pragma once

#include <QString>
#include <QStringView>

// The program's artwork lives in a static library; its resources must be registered once before use.
void InitResources();

// The resource path of the picture named `name` ("MAINICON", "glyphs/save"): named with the suffix
// of the kind this build holds (SVG, or PNG where it has no SVG reader), so that Qt picks its reader
// by the name alone.
QString ArtworkPath(QStringView name);
