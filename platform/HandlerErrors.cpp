#include "HandlerErrors.h"

#include <QCoreApplication>

QEvent::Type TExceptionEvent::EventType()
{
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

TExceptionEvent::TExceptionEvent(std::exception_ptr exception)
    : QEvent(EventType()), exception_(std::move(exception))
{
}

void PostHandlerException(std::exception_ptr exception)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QCoreApplication::postEvent(app, new TExceptionEvent(std::move(exception)));
}
