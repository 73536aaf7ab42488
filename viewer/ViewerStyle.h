#pragma once

// The program's style: the platform's own, with the tool bar's extension button ("»", the buttons
// that do not fit) drawn from the program's artwork. The style's own picture for it is a PNG file
// that Qt reads by letting every image-format plugin look at it first, which loads them all while
// the window is made; ours is read without them (ArtworkIcon).

#include <QProxyStyle>

class TViewerStyle : public QProxyStyle {
    Q_OBJECT
public:
    TViewerStyle();

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    QIcon extension_;
};
