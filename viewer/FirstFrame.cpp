#include "FirstFrame.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

TFirstFrame::TFirstFrame(QWidget& window)
    : QObject(&window), window_(window)
{
    window_.installEventFilter(this); // its show: then it has the window the expose comes to
}

bool TFirstFrame::eventFilter(QObject* watched, QEvent* event)
{
    QWindow* handle = window_.windowHandle();
    if (watched == &window_ && event->type() == QEvent::Show && handle) {
        window_.removeEventFilter(this);
        handle->installEventFilter(this);
    } else if (handle && watched == handle && event->type() == QEvent::Expose && handle->isExposed() && !seen_) {
        seen_ = true;
        handle->removeEventFilter(this);
        QTimer::singleShot(0, this, &TFirstFrame::Painted); // once the expose has drawn the frame
    }
    return QObject::eventFilter(watched, event);
}
