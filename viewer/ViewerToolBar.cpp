#include "ViewerToolBar.h"

#include <algorithm>

#include <QAction>
#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include "Resources.h"
#include "ThumbnailMaker.h"

namespace {
constexpr int kThumbnailStep = 16; // the slider's step between the maker's sizes
} // namespace

TViewerToolBar::TViewerToolBar(QWidget* parent)
    : QToolBar(parent)
{
    setObjectName(QStringLiteral("ToolBar"));
    setMovable(false);
    setFloatable(false);
    setIconSize(QSize(16, 16));
    setContentsMargins(4, 0, 0, 0);
    setFixedHeight(29);

    btnSave = AddButton("btnSave", QStringLiteral("&Save"), ArtworkIcon(u"glyphs/save"));
    btnSave->setToolTip(QStringLiteral("Save as BMP (24-bit)"));
    addSeparator();
    btnConfig = AddButton("btnConfig", QStringLiteral("&Config"), ArtworkIcon(u"glyphs/config"));
    addSeparator();
    btnAbout = AddButton("btnAbout", QStringLiteral("&About"), ArtworkIcon(u"glyphs/about"));
    addSeparator();
    btnThumbnails = AddToggle("btnThumbnails", QStringLiteral("Thumbnails"),
                              QStringLiteral("Thumbnail view of the file list (Ctrl+T)"), QColor());
    sldThumbnailSize = new QSlider(Qt::Horizontal, this);
    sldThumbnailSize->setObjectName(QStringLiteral("sldThumbnailSize"));
    sldThumbnailSize->setRange(kSmallestThumbnail, kLargestThumbnail);
    sldThumbnailSize->setSingleStep(kThumbnailStep);
    sldThumbnailSize->setPageStep(2 * kThumbnailStep);
    sldThumbnailSize->setFixedWidth(60);
    sldThumbnailSize->setFocusPolicy(Qt::NoFocus); // the keys stay with the grid
    SetThumbnailSize(128);
    thumbnailSizeAction_ = addWidget(sldThumbnailSize);
    thumbnailSizeAction_->setVisible(false);
    addSeparator();
    // A glyph alone: the toolbar has no room for another caption.
    btnCompare = AddButton("btnCompare", QStringLiteral("Compare with…"), ArtworkIcon(u"glyphs/compare"));
    btnCompare->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnCompare->setMinimumSize(22, 22);
    btnCompare->setCheckable(true);
    btnCompare->setToolTip(QStringLiteral("Compare with… another picture of the same size (Ctrl+K); on the "
                                          "picture X flips between the two, D shows where they differ, S splits again"));
    addSeparator();

    btnRed = AddToggle("btnRed", QStringLiteral("R"), QStringLiteral("Red channel (1)"), QColor(0xC0, 0x10, 0x10));
    btnGreen = AddToggle("btnGreen", QStringLiteral("G"), QStringLiteral("Green channel (2)"), QColor(0x10, 0x90, 0x10));
    btnBlue = AddToggle("btnBlue", QStringLiteral("B"), QStringLiteral("Blue channel (3)"), QColor(0x10, 0x30, 0xD0));
    btnAlpha = AddToggle("btnAlpha", QStringLiteral("A"),
                         QStringLiteral("Alpha: over a checkerboard, or alone as grey with R, G and B off (4)"), QColor());
    btnRed->setChecked(true);
    btnGreen->setChecked(true);
    btnBlue->setChecked(true);
    addSeparator();

    btnFit = AddToggle("btnFit", QStringLiteral("Fit"), QStringLiteral("Fit every picture to the pane as it loads"),
                       QColor());
    lblZoom = new QLabel(QStringLiteral("100%"), this);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setToolTip(QStringLiteral("Zoom: Ctrl + wheel, + and -, 0 for 1:1, F to fit"));
    addWidget(lblZoom);
}

void TViewerToolBar::showEvent(QShowEvent* event)
{
    // Room for the widest zoom, measured when the bar first shows, not when it is made: the
    // window's first picture does not wait for the fonts.
    if (lblZoom->minimumWidth() == 0)
        lblZoom->setMinimumWidth(lblZoom->fontMetrics().horizontalAdvance(QStringLiteral("3200%")) + 8);
    QToolBar::showEvent(event);
}

TChannelView TViewerToolBar::ChannelView() const
{
    TChannelView view;
    view.Red = btnRed->isChecked();
    view.Green = btnGreen->isChecked();
    view.Blue = btnBlue->isChecked();
    view.Alpha = btnAlpha->isChecked();
    return view;
}

void TViewerToolBar::ShowZoom(double zoom)
{
    lblZoom->setText(QStringLiteral("%1%").arg(zoom * 100.0, 0, 'f', zoom < 0.1 ? 1 : 0));
}

void TViewerToolBar::ShowThumbnailSize(bool shown)
{
    // Its caption is never clipped for the slider (measured here, not when the bar is made: the
    // window's first picture does not wait for the fonts).
    if (shown)
        btnThumbnails->setMinimumWidth(btnThumbnails->sizeHint().width());
    thumbnailSizeAction_->setVisible(shown);
}

void TViewerToolBar::SetThumbnailSize(int pixels)
{
    const QSignalBlocker quiet(sldThumbnailSize);
    sldThumbnailSize->setValue(pixels);
    sldThumbnailSize->setToolTip(
        QStringLiteral("Thumbnail size: %1 pixels (Ctrl + plus and minus on the thumbnails)").arg(pixels));
}

int TViewerToolBar::SnappedThumbnailSize(int pixels)
{
    const int steps = (std::clamp(pixels, kSmallestThumbnail, kLargestThumbnail) - kSmallestThumbnail +
                       kThumbnailStep / 2) / kThumbnailStep;
    return kSmallestThumbnail + steps * kThumbnailStep;
}

// A flat button with a glyph and its caption beside it.
QToolButton* TViewerToolBar::AddButton(const char* name, const QString& caption, const QIcon& glyph)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setIcon(glyph);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setMinimumSize(64, 22);
    addWidget(b);
    return b;
}

// A flat two-state button with a bold letter, in `colour` when that is valid.
QToolButton* TViewerToolBar::AddToggle(const char* name, const QString& caption, const QString& hint,
                                       const QColor& colour)
{
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(caption);
    b->setToolTip(hint);
    b->setCheckable(true);
    b->setAutoRaise(true);
    b->setMinimumSize(22, 22);
    QFont f = b->font();
    f.setBold(true);
    b->setFont(f);
    if (colour.isValid()) {
        QPalette p = b->palette();
        p.setColor(QPalette::ButtonText, colour);
        b->setPalette(p);
    }
    addWidget(b);
    return b;
}
