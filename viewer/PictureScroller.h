#pragma once

// The picture pane: a scroll area that owns the picture control and handles zoom around a point,
// fit, Ctrl + wheel, panning by dragging the picture and the hand cursor that offers it. A click
// anywhere in the pane gives the picture the focus (and with it the picture's keys).

#include <QCursor>
#include <QPoint>
#include <QScrollArea>

#include <optional>

class QImage;
class TImage;

class TPictureScroller : public QScrollArea {
    Q_OBJECT
public:
    explicit TPictureScroller(QWidget* parent = nullptr);

    TImage* Image() const { return image_; }
    double Zoom() const;
    // Clamped to kMinZoom..kMaxZoom; the picture point under `anchor` (viewport coordinates) stays
    // under it.
    void SetZoom(double zoom, const QPoint& anchor);
    // SetZoom around the middle of the viewport.
    void ZoomAroundCentre(double zoom);
    // The zoom that shows all of `picture` in the room the pane has, scrolled to its top left corner;
    // kept fitted as the pane changes size until the zoom is changed otherwise.
    void FitZoom(const QImage& picture);
    // The picture pixel under `viewportPos`, or nothing where the control shows none.
    std::optional<QPoint> PicturePointAt(const QPoint& viewportPos) const;
    // The picture pixel under the mouse's last position over the picture, at the zoom of now;
    // nothing once the mouse has left it.
    std::optional<QPoint> HoveredPoint() const;

    // The pane's size in the window's first layout. A scroll area's own hint is measured in lines of
    // its font, which would load the fonts for the first layout before anything shows text.
    QSize sizeHint() const override { return {518, 257}; }

signals:
    void ZoomChanged(double zoom);
    // The mouse moved over the picture, or left it.
    void HoverChanged();
    // A double click on the picture or beside it.
    void DoubleClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void imgMainMouseDown(int x, int y);
    void imgMainMouseUp();
    void imgMainMouseMove(int x, int y);
    void sbxMainResize();
    void FitSize(const QSize& picture);
    // Ctrl + wheel at `viewportPos`; false for any other wheel.
    bool imgMainMouseWheel(QWheelEvent* event, const QPoint& viewportPos);

    TImage* image_;
    std::optional<QCursor> handCursor_; // custom cursor 1, made on first use
    int wheelRemainder_ = 0;
    std::optional<QPoint> hoverPos_; // viewport coordinates
    std::optional<QSize> fittedSize_; // the picture's size while it is shown fitted
    bool Dragging = false;
    int DragStartX = 0;
    int DragStartY = 0;
};
