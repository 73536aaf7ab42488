#include "StatusPanelDraw.h"

#include <QPaintDevice>
#include <QPainter>
#include <QPixmap>
#include <QRect>

#include "Resources.h"

namespace {

QPixmap GlyphPixmap(const QIcon& icon, const QPainter& painter)
{
    return icon.pixmap(QSize(16, 16), painter.device()->devicePixelRatioF());
}

} // namespace

TStatusGlyphs LoadStatusGlyphs()
{
    return {ArtworkIcon(u"glyphs/landscape"), ArtworkIcon(u"glyphs/channels"),
            ArtworkIcon(u"glyphs/stopwatch")};
}

void DrawPanelGlyph(QPainter& painter, int panel, const QRect& rect, const TStatusGlyphs& glyphs)
{
    if (panel < 1 || panel > int(glyphs.size()))
        return;
    const int x = panel == 1 ? rect.left() + 1 : rect.left();
    painter.drawPixmap(x, rect.top(), GlyphPixmap(glyphs[size_t(panel - 1)], painter));
}

void DrawPanelText(QPainter& painter, int panel, const QRect& rect, const QString& text, const QIcon& fileIcon)
{
    const int left = rect.left();
    int textLeft = left + 17;
    if (panel == 0) {
        painter.drawPixmap(left + 1, rect.top(), GlyphPixmap(fileIcon, painter));
        textLeft = left + 18;
    } else if (panel == 1) {
        textLeft = left + 18;
    }
    const QRect textRect(textLeft, rect.top(), rect.right() - textLeft, rect.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
}
