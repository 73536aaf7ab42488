#include "ViewerWidgets.h"

#include <QPaintEvent>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "StartupTrace.h"

TImage::TImage(QWidget* parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setFixedSize(0, 0);
}

void TImage::SetPicture(const QImage* picture)
{
    picture_ = picture;
    Resize();
}

void TImage::SetAlphaPlane(const QImage* alpha)
{
    alpha_ = alpha;
    update();
}

void TImage::SetZoom(double zoom)
{
    zoom_ = std::clamp(zoom, kMinZoom, kMaxZoom);
    Resize();
}

void TImage::SetChannelView(const TChannelView& view)
{
    if (view == view_)
        return;
    view_ = view;
    update();
}

double TImage::Scale() const
{
    return zoom_ / devicePixelRatioF();
}

void TImage::SetComposer(const TImageComposer* composer)
{
    composer_ = composer;
    update();
}

QPoint TImage::PicturePoint(const QPoint& at) const
{
    if (!picture_)
        return QPoint();
    const double ratio = devicePixelRatioF();
    auto device = [ratio](int c) { return int(std::floor(c * ratio)); };
    return QPoint(PictureCoordinate(device(at.x()), zoom_, picture_->width()),
                  PictureCoordinate(device(at.y()), zoom_, picture_->height()));
}

void TImage::Resize()
{
    setFixedSize(sizeHint());
    update();
}

QSize TImage::sizeHint() const
{
    if (!picture_)
        return QSize(0, 0);
    // Whole layout points, enough for every device pixel of the zoomed picture.
    const QSize device = ZoomedSize(picture_->size(), zoom_);
    const double ratio = devicePixelRatioF();
    return QSize(int(std::ceil(device.width() / ratio - 1e-9)), int(std::ceil(device.height() / ratio - 1e-9)));
}

bool TImage::event(QEvent* event)
{
    // On a screen of another pixel density the same zoom takes another number of layout points.
    if (event->type() == QEvent::ScreenChangeInternal)
        Resize();
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
    if (event->type() == QEvent::DevicePixelRatioChange)
        Resize();
#endif
    return QWidget::event(event);
}

void TImage::paintEvent(QPaintEvent* event)
{
    if (!picture_ || picture_->isNull())
        return;
    // Only the exposed part: a large picture is never converted as a whole for the screen.
    QPainter painter(this);
    const QRect r = event->rect() & visibleRegion().boundingRect() & rect();
    if (r.isEmpty())
        return;
    const double ratio = devicePixelRatioF();
    if (composer_) {
        // In the control's own pixels: a composer draws at the picture's scale on the layout.
        composer_->Paint(painter, r, Scale(), view_);
    } else if (ratio == 1.0 && zoom_ == 1.0 && view_.IsPlain()) {
        painter.drawImage(r.topLeft(), *picture_, r);
    } else {
        // Drawn in device pixels, one tile pixel to each, whatever the device pixel ratio.
        const QSize zoomed = ZoomedSize(picture_->size(), zoom_);
        const QRect device = QRectF(r.x() * ratio, r.y() * ratio, r.width() * ratio, r.height() * ratio)
                                 .toAlignedRect() & QRect(QPoint(0, 0), zoomed);
        if (device.isEmpty())
            return;
        QImage tile = RenderPicture(*picture_, alpha_, view_, zoom_, device);
        tile.setDevicePixelRatio(ratio);
        painter.drawImage(QPointF(device.x() / ratio, device.y() / ratio), tile);
    }
    StartupTrace::Step("the picture's first paint");
}

TStatusPanels::TStatusPanels(QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(true);
    setMinimumHeight(21);
}

QString TStatusPanels::PanelText(int panel) const
{
    return panel >= 0 && panel <= kInspectorPanel ? texts_[size_t(panel)] : QString();
}

void TStatusPanels::SetPanelText(int panel, const QString& text)
{
    if (panel < 0 || panel > kInspectorPanel || texts_[size_t(panel)] == text)
        return;
    texts_[size_t(panel)] = text;
    if (panel == kInspectorPanel)
        update(); // the inspector moves the end of the last panel
    else
        update(PanelRect(panel));
}

QRect TStatusPanels::PanelRect(int panel) const
{
    // The widths are made for a small desktop font, where "16-bit (5-6-5-0)" just fits behind its
    // glyph; with a wider font every panel grows by the same factor.
    const int needed = fontMetrics().horizontalAdvance(QStringLiteral("16-bit (5-6-5-0)")) + 17 + 6;
    const double scale = qMax(1.0, needed / double(kWidths[2]));
    auto widthOf = [scale](int i) { return int(kWidths[size_t(i)] * scale + 0.5); };
    // The panels are 18 high and centred, so 16-pixel glyphs at their top sit one pixel off the
    // border however tall the font makes the bar.
    const int top = qMax(0, (height() - 18) / 2 + 1);
    int left = 0;
    for (int i = 0; i < std::min(panel, kPanelCount); ++i)
        left += widthOf(i);
    const int lastLeft = left - (panel >= kPanelCount ? widthOf(kPanelCount - 1) : 0);
    // The inspector keeps clear of the size grip and never pushes the last panel below its width.
    const QString& inspector = texts_[kInspectorPanel];
    const int inspectorRight = this->width() - (isSizeGripEnabled() ? 16 : 0);
    const int inspectorLeft = inspector.isEmpty() ? this->width()
        : qMax(lastLeft + widthOf(kPanelCount - 1), inspectorRight - fontMetrics().horizontalAdvance(inspector) - 12);
    if (panel == kInspectorPanel)
        return inspector.isEmpty() ? QRect(this->width(), top, 0, 18)
                                   : QRect(inspectorLeft, top, qMax(0, inspectorRight - inspectorLeft), 18);
    const int width = panel == kPanelCount - 1 ? qMax(widthOf(panel), inspectorLeft - left) : widthOf(panel);
    return QRect(left, top, width, 18);
}

void TStatusPanels::paintEvent(QPaintEvent*)
{
    struct AtEnd { ~AtEnd() { StartupTrace::End("status bar painted"); } } atEnd;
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
    if (const QString& inspector = texts_[kInspectorPanel]; !inspector.isEmpty()) {
        const QRect r = PanelRect(kInspectorPanel);
        painter.save();
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawLine(r.left() - 1, r.top(), r.left() - 1, r.bottom());
        painter.setPen(palette().color(QPalette::Light));
        painter.drawLine(r.left(), r.top(), r.left(), r.bottom());
        painter.restore();
        painter.setClipRect(r);
        const QRect textRect = r.adjusted(6, 0, 0, 0);
        painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                         fontMetrics().elidedText(inspector, Qt::ElideRight, textRect.width()));
    }
}
