#pragma once

// The application object. It is the one place where an exception thrown by an event handler ends
// up: Qt does not carry exceptions through its event loop, so notify() catches them and shows their
// message in the application's standard error box. Handlers that can fail run under GuardHandler,
// which hands their exception to notify() without unwinding Qt's own frames.

#include <QApplication>
#include <QString>

class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // The standard error box: the message, with the application's title as caption.
    static void ShowException(const QString& message);
};
