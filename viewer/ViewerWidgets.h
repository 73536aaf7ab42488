#pragma once

// Two small controls of the main window: the picture control and the owner-drawn status bar.

#include <QImage>
#include <QStatusBar>
#include <QString>
#include <QWidget>
#include <array>

#include "PictureView.h"

class QPainter;

// Draws what the picture control shows in place of its picture alone (the compare view).
class TImageComposer {
public:
    virtual ~TImageComposer() = default;
    // The part `target` of the zoomed pictures, in the control's coordinates.
    virtual void Paint(QPainter& painter, const QRect& target, double zoom, const TChannelView& view) const = 0;
};

// Shows a picture owned by someone else at its origin, at its natural size or zoomed, in a channel
// view. The control takes the zoomed picture's size. The zoom counts device pixels: at 1 each
// picture pixel is one pixel of the screen, also where the screen has several device pixels to a
// point of the layout (a device pixel ratio above 1).
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    // `picture` (and `alpha`) must outlive the control or be replaced.
    void SetPicture(const QImage* picture);
    // The picture's alpha plane for the alpha views (Format_Grayscale8 of the picture's size), or null.
    void SetAlphaPlane(const QImage* alpha);
    void SetZoom(double zoom); // clamped to kMinZoom..kMaxZoom
    double Zoom() const { return zoom_; }
    QSize PictureSize() const { return picture_ ? picture_->size() : QSize(); }
    // Layout points (the control's coordinates) per picture pixel: the zoom over the device pixel ratio.
    double Scale() const;
    void SetChannelView(const TChannelView& view);
    const TChannelView& ChannelView() const { return view_; }
    // Draws in place of the picture, at the picture's size, or null (the picture alone); must
    // outlive the control or be replaced.
    void SetComposer(const TImageComposer* composer);
    // The picture pixel under the control's point `at` (only meaningful inside the control): the
    // one shown by the device pixel at that point's top left.
    QPoint PicturePoint(const QPoint& at) const;
    QSize sizeHint() const override;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void Resize();

    const QImage* picture_ = nullptr;
    const QImage* alpha_ = nullptr;
    const TImageComposer* composer_ = nullptr;
    double zoom_ = 1.0;
    TChannelView view_;
};

// A status bar of fixed-width panels whose contents the owner draws (DrawPanel, once per panel and
// paint), and after them the pixel inspector's panel, which the bar draws itself: it sits at the
// right edge, as wide as its text, and only while it has one. The last of the fixed panels reaches
// to the inspector, or to the right edge when the inspector is empty.
class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 4;
    static constexpr int kInspectorPanel = 4;

    explicit TStatusPanels(QWidget* parent = nullptr);

    // Panels 0..3 and the inspector, kInspectorPanel.
    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    QRect PanelRect(int panel) const;

signals:
    void DrawPanel(QPainter& painter, int panel, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr std::array<int, kPanelCount> kWidths{178, 100, 100, 50};
    std::array<QString, kPanelCount + 1> texts_;
};
