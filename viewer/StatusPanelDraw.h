#pragma once

// How the main window draws the fixed panels of its status bar: a glyph before panels 1 to 3, and
// the panel's text, panel 0's after the file type's icon.

#include <QIcon>
#include <QString>

#include <array>

class QPainter;
class QRect;

// The status glyphs, 16 x 16: landscape (panel 1), channels (panel 2), stopwatch (panel 3).
using TStatusGlyphs = std::array<QIcon, 3>;
TStatusGlyphs LoadStatusGlyphs();

// Panel `panel`'s glyph at the left of `rect`; panel 0 has none.
void DrawPanelGlyph(QPainter& painter, int panel, const QRect& rect, const TStatusGlyphs& glyphs);

// `text` behind the glyph, elided at the panel's right edge; for panel 0, `fileIcon` before it.
void DrawPanelText(QPainter& painter, int panel, const QRect& rect, const QString& text, const QIcon& fileIcon);
