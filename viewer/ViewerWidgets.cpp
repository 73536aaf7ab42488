#include "ViewerWidgets.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

TImage::TImage(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFixedSize(0, 0);
}

void TImage::SetPicture(const QImage* picture)
{
    picture_ = picture;
    setFixedSize(picture_ ? picture_->size() : QSize(0, 0));
    update();
}

QSize TImage::sizeHint() const
{
    return picture_ ? picture_->size() : QSize(0, 0);
}

void TImage::paintEvent(QPaintEvent* event)
{
    if (!picture_ || picture_->isNull())
        return;
    // Only the exposed part: a large picture is never converted as a whole for the screen.
    QPainter painter(this);
    const QRect r = event->rect() & visibleRegion().boundingRect() & picture_->rect();
    if (r.isEmpty())
        return;
    painter.drawImage(r.topLeft(), *picture_, r);
}

TStatusPanels::TStatusPanels(QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    setMinimumHeight(21);
}

QString TStatusPanels::PanelText(int panel) const
{
    return panel >= 0 && panel < kPanelCount ? texts_[size_t(panel)] : QString();
}

void TStatusPanels::SetPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel >= kPanelCount || texts_[size_t(panel)] == text)
        return;
    texts_[size_t(panel)] = text;
    update(PanelRect(panel));
}

QRect TStatusPanels::PanelRect(int panel) const
{
    // The widths are made for a small desktop font, where "16-bit (5-6-5-0)" just fits behind its
    // glyph; with a wider font every panel grows by the same factor.
    const int needed = fontMetrics().horizontalAdvance(QStringLiteral("16-bit (5-6-5-0)")) + 17 + 6;
    const double scale = qMax(1.0, needed / double(kWidths[2]));
    auto widthOf = [scale](int i) { return int(kWidths[size_t(i)] * scale + 0.5); };
    int left = 0;
    for (int i = 0; i < panel; ++i)
        left += widthOf(i);
    const int width = panel == kPanelCount - 1 ? qMax(widthOf(panel), this->width() - left) : widthOf(panel);
    // The panels are 18 high and centred, so 16-pixel glyphs at their top sit one pixel off the
    // border however tall the font makes the bar.
    const int top = qMax(0, (height() - 18) / 2 + 1);
    return QRect(left, top, width, 18);
}

void TStatusPanels::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setFont(font());
    painter.setPen(palette().color(QPalette::WindowText));
    for (int i = 0; i < kPanelCount; ++i) {
        const QRect r = PanelRect(i);
        if (i < kPanelCount - 1) {
            // A thin etched divider at the right edge of the panel.
            painter.save();
            painter.setPen(palette().color(QPalette::Mid));
            painter.drawLine(r.right() - 1, r.top(), r.right() - 1, r.bottom());
            painter.setPen(palette().color(QPalette::Light));
            painter.drawLine(r.right(), r.top(), r.right(), r.bottom());
            painter.restore();
        }
        painter.save();
        painter.setClipRect(r.adjusted(0, 0, -2, 0));
        emit DrawPanel(painter, i, r);
        painter.restore();
    }
}
