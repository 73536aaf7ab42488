#include "CompareView.h"

#include <QEvent>
#include <QFileDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "FileNames.h"
#include "FsPath.h"
#include "PictureFile.h"
#include "PictureReader.h"
#include "FileError.h"
#include "TextureReader.h"

namespace {

constexpr int kLineGrab = 4; // control pixels either side of the line that take hold of it

void CheckSize(const QString& path, int width, int height, const QSize& size)
{
    if (width != size.width() || height != size.height())
        throw tqx::FileError(tqx::ErrorCode::PictureSize,
                                QStringLiteral("Cannot compare: %1 is %2 x %3, the picture shown is %4 x %5")
                                    .arg(FileNameOf(path)).arg(width).arg(height)
                                    .arg(size.width()).arg(size.height()).toStdString());
}

QImage NewComparedPicture(const QSize& size)
{
    QImage picture(size, QImage::Format_BGR888);
    if (picture.isNull() && !size.isEmpty())
        throw tqx::NotEnoughMemoryError(size.width(), size.height());
    return picture;
}

// `picture` in Format_BGR888, converted only when it is in another format.
QImage Bgr(const QImage& picture)
{
    return picture.format() == QImage::Format_BGR888 ? picture : picture.convertToFormat(QImage::Format_BGR888);
}

// Renders `part` of `picture` as the picture control does.
void Draw(QPainter& painter, const QImage& picture, const QRect& part, double zoom, const TChannelView& view)
{
    if (part.isEmpty() || picture.isNull())
        return;
    if (zoom == 1.0 && view.IsPlain())
        painter.drawImage(part.topLeft(), picture, part);
    else
        painter.drawImage(part.topLeft(), RenderPicture(picture, nullptr, view, zoom, part));
}

} // namespace

QImage ReadComparedPicture(const QString& path, const QSize& size)
{
    const std::filesystem::path file = ToFsPath(path);
    if (tqx::KindOf(file) == tqx::PictureKind::Texture) {
        tqx::TextureReader reader(file);
        CheckSize(path, reader.Width(), reader.Height(), size);
        QImage picture = NewComparedPicture(size);
        for (int y = 0; y < size.height(); ++y)
            reader.ReadRows(y, 1, picture.scanLine(y), picture.bytesPerLine());
        return picture;
    }
    const std::unique_ptr<tqx::PictureReader> reader = tqx::OpenPicture(file);
    CheckSize(path, reader->Width(), reader->Height(), size);
    QImage picture = NewComparedPicture(size);
    std::vector<std::uint8_t> row(std::size_t(size.width()) * 4);
    for (int y = 0; y < size.height(); ++y) {
        reader->ReadRows(y, 1, row.data(), std::ptrdiff_t(row.size()));
        uchar* out = picture.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            std::copy_n(&row[std::size_t(x) * 4], 3, out + 3 * x);
    }
    return picture;
}

tqx::PictureComparison ComparePictures(const QImage& shown, const QImage& other)
{
    const QImage a = Bgr(shown);
    const QImage b = Bgr(other);
    tqx::PictureComparison c;
    c.textureWidth = a.width();
    c.textureHeight = a.height();
    c.imageWidth = b.width();
    c.imageHeight = b.height();
    if (!c.SameSize())
        return c;
    for (int y = 0; y < a.height(); ++y)
        c.AddPixels(a.constScanLine(y), 3, b.constScanLine(y), 3, std::size_t(a.width()));
    return c;
}

QImage DifferencePicture(const QImage& shown, const QImage& other)
{
    const QImage a = Bgr(shown);
    const QImage b = Bgr(other);
    if (a.size() != b.size())
        return QImage();
    QImage difference(a.size(), QImage::Format_BGR888);
    for (int y = 0; y < a.height(); ++y) {
        const uchar* pa = a.constScanLine(y);
        const uchar* pb = b.constScanLine(y);
        uchar* out = difference.scanLine(y);
        for (int i = 0; i < 3 * a.width(); ++i)
            out[i] = uchar(std::min(255, std::abs(int(pa[i]) - int(pb[i])) * kDifferenceGain));
    }
    return difference;
}

QString ComparisonText(const QString& name, const tqx::PictureComparison& c)
{
    const auto& largest = c.largestChannelDifference;
    return QStringLiteral("%1: %2 of %3 pixels differ, largest R %4 G %5 B %6, %7")
        .arg(name)
        .arg(c.differingPixels)
        .arg(std::uint64_t(c.textureWidth) * std::uint64_t(c.textureHeight))
        .arg(largest[0])
        .arg(largest[1])
        .arg(largest[2])
        .arg(QString::fromStdString(tqx::PsnrText(c)));
}

TCompareView::TCompareView(TImage& image, const QImage& shown, QToolButton& button, QObject* parent)
    : QObject(parent), image_(image), imageAlive_(&image), shown_(shown), button_(button)
{
    Chooser = [this] {
        return QFileDialog::getOpenFileName(image_.window(), QStringLiteral("Compare with"),
                                            StartFolder ? StartFolder() : QString(),
                                            QStringLiteral("Pictures (*.tqx *.bmp *.png);;All Files (*)"));
    };
    image_.installEventFilter(this); // after the pane's own filter, so it is asked first
    connect(&button_, &QToolButton::toggled, this, &TCompareView::ButtonToggled);
}

TCompareView::~TCompareView()
{
    if (imageAlive_)
        image_.SetComposer(nullptr);
}

void TCompareView::ButtonToggled(bool on)
{
    if (on == IsActive())
        return;
    if (!on) {
        End();
        return;
    }
    const QString path = Chooser ? Chooser() : QString();
    if (path.isEmpty() || !CompareWith(path))
        button_.setChecked(false);
}

bool TCompareView::CompareWith(const QString& path)
{
    End();
    if (shown_.isNull()) {
        emit Message(QStringLiteral("Cannot compare: no picture is shown"));
        return false;
    }
    try {
        other_ = ReadComparedPicture(path, shown_.size());
    } catch (const std::exception& e) {
        emit Message(QString::fromStdString(e.what()));
        return false;
    }
    comparison_ = ComparePictures(shown_, other_);
    mode_ = TCompareMode::Split;
    split_ = shown_.width() / 2;
    button_.setChecked(true);
    image_.SetComposer(this);
    emit Message(ComparisonText(FileNameOf(path), comparison_));
    return true;
}

void TCompareView::End()
{
    if (!IsActive())
        return;
    image_.SetComposer(nullptr);
    other_ = QImage();
    difference_ = QImage();
    comparison_ = tqx::PictureComparison();
    draggingLine_ = false;
    ShowLineCursor(false);
    button_.setChecked(false);
    emit Ended();
}

void TCompareView::SetMode(TCompareMode mode)
{
    if (!IsActive() || mode == mode_)
        return;
    mode_ = mode;
    image_.update();
}

void TCompareView::Flip()
{
    SetMode(mode_ == TCompareMode::Other ? TCompareMode::Shown : TCompareMode::Other);
}

void TCompareView::ToggleDifference()
{
    SetMode(mode_ == TCompareMode::Difference ? TCompareMode::Split : TCompareMode::Difference);
}

void TCompareView::SetSplitColumn(int column)
{
    column = std::clamp(column, 0, shown_.width());
    if (column == split_)
        return;
    split_ = column;
    image_.update();
}

void TCompareView::Paint(QPainter& painter, const QRect& target, double zoom, const TChannelView& view) const
{
    if (!IsActive() || other_.size() != shown_.size()) {
        Draw(painter, shown_, target, zoom, view);
        return;
    }
    switch (mode_) {
    case TCompareMode::Shown:
        Draw(painter, shown_, target, zoom, view);
        return;
    case TCompareMode::Other:
        Draw(painter, other_, target, zoom, view);
        return;
    case TCompareMode::Difference:
        if (difference_.isNull())
            difference_ = DifferencePicture(shown_, other_);
        Draw(painter, difference_, target, zoom, view);
        return;
    case TCompareMode::Split:
        break;
    }
    const int line = int(std::lround(split_ * zoom));
    const QRect left = target & QRect(0, target.top(), line, target.height());
    const QRect right = target & QRect(line, target.top(), std::max(0, target.right() + 1 - line), target.height());
    Draw(painter, shown_, left, zoom, view);
    Draw(painter, other_, right, zoom, view);
    // Black left of the column boundary, white right of it: seen over any picture.
    painter.fillRect(QRect(line - 1, target.top(), 1, target.height()) & target, Qt::black);
    painter.fillRect(QRect(line, target.top(), 1, target.height()) & target, Qt::white);
}

bool TCompareView::NearLine(const QPoint& at) const
{
    const int line = int(std::lround(split_ * image_.Zoom()));
    return IsActive() && mode_ == TCompareMode::Split && std::abs(at.x() - line) <= kLineGrab;
}

void TCompareView::ShowLineCursor(bool on)
{
    if (on == lineCursor_)
        return;
    lineCursor_ = on;
    if (on) {
        cursorBefore_.reset();
        if (image_.testAttribute(Qt::WA_SetCursor))
            cursorBefore_ = image_.cursor();
        image_.setCursor(Qt::SplitHCursor);
    } else if (cursorBefore_) {
        image_.setCursor(*cursorBefore_);
    } else {
        image_.unsetCursor();
    }
}

bool TCompareView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &image_ || !IsActive())
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !NearLine(mouse->position().toPoint()))
            break;
        image_.setFocus(Qt::MouseFocusReason);
        draggingLine_ = true;
        return true;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPoint at = mouse->position().toPoint();
        if (draggingLine_) {
            SetSplitColumn(int(std::lround(at.x() / image_.Zoom())));
            return true;
        }
        if (mouse->buttons() == Qt::NoButton)
            ShowLineCursor(NearLine(at));
        break;
    }
    case QEvent::MouseButtonRelease:
        if (draggingLine_) {
            draggingLine_ = false;
            return true;
        }
        break;
    case QEvent::Leave:
        ShowLineCursor(false);
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
