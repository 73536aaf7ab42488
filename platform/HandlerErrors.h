#pragma once

// Carries an exception from an event handler to the application's standard error box.
//
// Qt's event code is not built to be unwound by exceptions: one that travels from a slot through
// the signal and event machinery leaks what those frames hold, and worse. So a handler that may
// throw runs under GuardHandler, which catches the exception and posts it to the application
// object; the application object's notify() rethrows it there, where its own catch shows the
// message. The box thus appears as soon as the handler has returned.

#include <QEvent>
#include <exception>
#include <utility>

class TExceptionEvent : public QEvent {
public:
    static QEvent::Type EventType();

    explicit TExceptionEvent(std::exception_ptr exception);
    const std::exception_ptr& Exception() const { return exception_; }

private:
    std::exception_ptr exception_;
};

// Posts `exception` to the application object.
void PostHandlerException(std::exception_ptr exception);

template <class Handler>
void GuardHandler(Handler&& handler)
{
    try {
        std::forward<Handler>(handler)();
    } catch (...) {
        PostHandlerException(std::current_exception());
    }
}
