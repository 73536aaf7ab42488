#include "PictureScroller.h"

#include <QIcon>
#include <QImage>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

#include "PictureView.h"
#include "Resources.h"
#include "ViewerWidgets.h"

TPictureScroller::TPictureScroller(QWidget* parent)
    : QScrollArea(parent)
{
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    image_ = new TImage;
    image_->setObjectName(QStringLiteral("imgMain"));
    setWidget(image_);
    image_->installEventFilter(this);
}

double TPictureScroller::Zoom() const
{
    return image_->Zoom();
}

void TPictureScroller::SetZoom(double zoom, const QPoint& anchor)
{
    fittedSize_.reset();
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom == image_->Zoom())
        return;
    // The picture point under the anchor before, in picture pixels, is under it after.
    const QPoint at = image_->pos();
    const double old = image_->Scale();
    const double px = (anchor.x() - at.x()) / old;
    const double py = (anchor.y() - at.y()) / old;
    image_->SetZoom(zoom);
    const double scale = image_->Scale();
    horizontalScrollBar()->setValue(int(std::lround(px * scale - anchor.x())));
    verticalScrollBar()->setValue(int(std::lround(py * scale - anchor.y())));
    // The hand cursor follows the zoomed size, as it follows the pane's.
    sbxMainResize();
    emit ZoomChanged(zoom);
}

void TPictureScroller::ZoomAroundCentre(double zoom)
{
    SetZoom(zoom, viewport()->rect().center());
}

void TPictureScroller::FitZoom(const QImage& picture)
{
    if (!picture.isNull())
        FitSize(picture.size());
}

void TPictureScroller::FitSize(const QSize& picture)
{
    // The room in device pixels, as the zoom counts them.
    const QSize room = maximumViewportSize() * image_->devicePixelRatioF();
    SetZoom(std::min(double(room.width()) / picture.width(), double(room.height()) / picture.height()), QPoint(0, 0));
    horizontalScrollBar()->setValue(0);
    verticalScrollBar()->setValue(0);
    fittedSize_ = picture;
}

std::optional<QPoint> TPictureScroller::PicturePointAt(const QPoint& viewportPos) const
{
    const QPoint at = image_->mapFrom(viewport(), viewportPos);
    if (image_->size().isEmpty() || !image_->rect().contains(at))
        return std::nullopt;
    return image_->PicturePoint(at);
}

bool TPictureScroller::imgMainMouseWheel(QWheelEvent* event, const QPoint& viewportPos)
{
    // Ctrl + wheel zooms: each notch (120 units; finer wheels add up to one) doubles or halves the
    // zoom around the mouse.
    if (!(event->modifiers() & Qt::ControlModifier))
        return false;
    event->accept();
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    if (notches != 0)
        SetZoom(image_->Zoom() * std::pow(2.0, notches), viewportPos);
    return true;
}

void TPictureScroller::wheelEvent(QWheelEvent* event)
{
    // The viewport's wheel events come here.
    if (!imgMainMouseWheel(event, event->position().toPoint()))
        QScrollArea::wheelEvent(event);
}

void TPictureScroller::mousePressEvent(QMouseEvent* event)
{
    // Beside a small picture, or on the pane of none: the picture's keys come with the focus.
    image_->setFocus(Qt::MouseFocusReason);
    event->accept();
}

void TPictureScroller::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
    emit DoubleClicked();
}

void TPictureScroller::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    sbxMainResize();
    // A fitted picture stays fitted as the pane changes size (the window laid out, maximised, full
    // screen), until it is zoomed otherwise.
    if (fittedSize_ && *fittedSize_ == image_->PictureSize())
        FitSize(*fittedSize_);
}

bool TPictureScroller::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == image_) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            image_->setFocus(Qt::MouseFocusReason);
            imgMainMouseDown(p.x(), p.y());
            return true;
        }
        case QEvent::MouseButtonRelease:
            imgMainMouseUp();
            return true;
        case QEvent::MouseButtonDblClick:
            emit DoubleClicked();
            return true;
        case QEvent::MouseMove: {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            imgMainMouseMove(p.x(), p.y());
            hoverPos_ = image_->mapTo(viewport(), p);
            emit HoverChanged();
            return true;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (imgMainMouseWheel(wheel, image_->mapTo(viewport(), wheel->position().toPoint())))
                return true;
            break;
        }
        case QEvent::Leave:
            hoverPos_.reset();
            emit HoverChanged();
            break;
        default:
            break;
        }
    }
    return QScrollArea::eventFilter(watched, event);
}

std::optional<QPoint> TPictureScroller::HoveredPoint() const
{
    return hoverPos_ ? PicturePointAt(*hoverPos_) : std::nullopt;
}

void TPictureScroller::imgMainMouseDown(int x, int y)
{
    Dragging = true;
    DragStartX = x;
    DragStartY = y;
}

void TPictureScroller::imgMainMouseUp()
{
    Dragging = false;
}

void TPictureScroller::imgMainMouseMove(int x, int y)
{
    if (!Dragging)
        return;
    QScrollBar* v = verticalScrollBar();
    QScrollBar* h = horizontalScrollBar();
    v->setValue(v->value() - (y - DragStartY));
    h->setValue(h->value() - (x - DragStartX));
    image_->repaint();
}

void TPictureScroller::sbxMainResize()
{
    if (width() < image_->width() || height() < image_->height()) {
        // Drawn from its artwork the first time a picture is larger than the pane, not at start-up.
        if (!handCursor_)
            handCursor_ = QCursor(ArtworkIcon(u"HAND").pixmap(QSize(32, 32), devicePixelRatio()), 15, 17);
        image_->setCursor(*handCursor_);
    } else {
        image_->unsetCursor();
    }
}
