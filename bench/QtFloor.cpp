// The least a Qt program does to put a picture on the screen, for bench/startup-compare to time
// beside the viewer and feh: the floor under any Qt start-up.
//
//   tqx_qt_floor widgets IN.png   a QApplication and one QLabel holding the picture
//   tqx_qt_floor gui IN.png       a QGuiApplication and one raster window painting it (no widgets)
//
// Both load the same Qt libraries the viewer loads for that layer, open the same platform plugin
// and draw the picture at 1:1 in the window's top left corner, the window sized to it.

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRasterWindow>

#include "StartupTrace.h"

#include <cstdio>
#include <cstring>

namespace {

class PictureWindow : public QRasterWindow {
public:
    explicit PictureWindow(QImage image) : image_(std::move(image)) { resize(image_.size()); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, image_);
    }

private:
    QImage image_;
};

// The label, with the end of its first paint marked for the start-up trace.
class PictureLabel : public QLabel {
protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        StartupTrace::End("the picture's first paint");
    }
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "widgets") != 0 && std::strcmp(argv[1], "gui") != 0)) {
        std::fputs("usage: tqx_qt_floor widgets|gui IN.png\n", stderr);
        return 2;
    }
    if (std::strcmp(argv[1], "gui") == 0) {
        QGuiApplication app(argc, argv);
        PictureWindow window(QImage(QString::fromLocal8Bit(argv[2])));
        window.show();
        return app.exec();
    }
    StartupTrace::Begin();
    QApplication app(argc, argv);
    StartupTrace::Step("application object: platform plugin, X connection");
    PictureLabel label;
    label.setContentsMargins(0, 0, 0, 0);
    label.setPixmap(QPixmap(QString::fromLocal8Bit(argv[2])));
    StartupTrace::Step("label, picture read");
    label.show();
    StartupTrace::Step("first show");
    return app.exec();
}
