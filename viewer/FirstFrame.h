#pragma once

// Tells a window's first frame, on the turn of the event loop after it: the window's first expose
// draws that frame (the widgets paint into the backing store and it is flushed while the expose is
// handled), whichever of its children paints, and even when none has anything to paint. What waits
// for Painted does not delay the first picture on the screen.

#include <QObject>

class QWidget;

class TFirstFrame : public QObject {
    Q_OBJECT
public:
    explicit TFirstFrame(QWidget& window); // a top-level widget, its child
    bool Seen() const { return seen_; }

signals:
    void Painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget& window_;
    bool seen_ = false;
};
