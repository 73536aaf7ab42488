#pragma once

// Two small controls of the main window: the picture control and the owner-drawn status bar.

#include <QImage>
#include <QStatusBar>
#include <QString>
#include <QWidget>
#include <array>

// Shows a picture owned by someone else at its natural size, at the origin of its parent.
class TImage : public QWidget {
    Q_OBJECT
public:
    explicit TImage(QWidget* parent = nullptr);
    // The control takes the picture's size; `picture` must outlive the control or be replaced.
    void SetPicture(const QImage* picture);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage* picture_ = nullptr;
};

// A status bar of fixed-width panels whose contents the owner draws (DrawPanel, once per panel and
// paint). The last panel reaches to the right edge.
class TStatusPanels : public QStatusBar {
    Q_OBJECT
public:
    static constexpr int kPanelCount = 4;

    explicit TStatusPanels(QWidget* parent = nullptr);

    QString PanelText(int panel) const;
    void SetPanelText(int panel, const QString& text);
    QRect PanelRect(int panel) const;

signals:
    void DrawPanel(QPainter& painter, int panel, const QRect& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    static constexpr std::array<int, kPanelCount> kWidths{178, 100, 100, 50};
    std::array<QString, kPanelCount> texts_;
};
