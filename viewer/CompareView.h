#pragma once

// The compare view: the shown picture and another picture of the same size (a texture, a BMP or a
// PNG) in the picture control together, split by a vertical line the mouse drags (the shown
// picture left, the other right), or either of them whole (flipped in place), or where they differ,
// amplified. Zoom, panning and the channel views act on whichever is drawn. The figures of the
// comparison are tqx::PictureComparison's, the ones tqxconv --check prints.

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

#include "PictureCompare.h"
#include "ViewerWidgets.h"

class QToolButton;

enum class TCompareMode {
    Split,      // the shown picture left of the line, the other right of it
    Shown,      // the shown picture whole
    Other,      // the other picture whole
    Difference, // each channel's difference, amplified (kDifferenceGain)
};

// A difference of one step of a 5-bit channel (8 of 255) is drawn as 128.
inline constexpr int kDifferenceGain = 16;

// Reads the picture at `path` as a texture (tqx::KindOf) or through tqx::OpenPicture (BMP, PNG)
// into a Format_BGR888 picture, alpha left out, once its size has proved to be `size`. Throws
// tqx::FileError: the readers' errors, and PictureSize "Cannot compare: NAME is W x H, the
// picture shown is W x H" before anything is allocated.
QImage ReadComparedPicture(const QString& path, const QSize& size);

// Both pictures of the same size, compared in red, green and blue.
tqx::PictureComparison ComparePictures(const QImage& shown, const QImage& other);

// Each channel's difference times kDifferenceGain (at most 255), Format_BGR888.
QImage DifferencePicture(const QImage& shown, const QImage& other);

// "NAME: N of M pixels differ, largest R r G g B b, PSNR P dB", the largest difference of each channel.
QString ComparisonText(const QString& name, const tqx::PictureComparison& c);

class TCompareView : public QObject, public TImageComposer {
    Q_OBJECT
public:
    // `shown` is the window's picture, which the control shows; `button` (checkable) starts the view
    // by asking for a file (Chooser) and ends it.
    TCompareView(TImage& image, const QImage& shown, QToolButton& button, QObject* parent = nullptr);
    ~TCompareView() override;

    // Asks for the other picture's file ("" for none); a file dialog unless replaced, opened in
    // StartFolder's folder.
    std::function<QString()> Chooser;
    std::function<QString()> StartFolder;

    // Compares the shown picture with the file at `path`; false (and Message with why) when it is
    // not shown, cannot be read or has another size.
    bool CompareWith(const QString& path);
    // Back to the shown picture alone; Ended when the view was on.
    void End();
    bool IsActive() const { return !other_.isNull(); }

    TCompareMode Mode() const { return mode_; }
    void SetMode(TCompareMode mode);
    // The shown picture and the other whole, in turn (from the split or the difference: the other).
    void Flip();
    // The difference on and off (off: the split).
    void ToggleDifference();
    // The line's column in picture pixels, 0..width: the shown picture's columns are those left of it.
    int SplitColumn() const { return split_; }
    void SetSplitColumn(int column);
    const tqx::PictureComparison& Comparison() const { return comparison_; }

    void Paint(QPainter& painter, const QRect& target, double zoom, const TChannelView& view) const override;

signals:
    // The comparison's text, or why there is none.
    void Message(const QString& text);
    void Ended();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ButtonToggled(bool on);
    bool NearLine(const QPoint& at) const; // at: the control's coordinates
    void ShowLineCursor(bool on);

    TImage& image_;
    QPointer<TImage> imageAlive_; // the window's controls may go first
    const QImage& shown_;
    QToolButton& button_;
    QImage other_;
    mutable QImage difference_; // made on first use
    tqx::PictureComparison comparison_;
    TCompareMode mode_ = TCompareMode::Split;
    int split_ = 0;
    bool draggingLine_ = false;
    std::optional<QCursor> cursorBefore_; // the control's own cursor while the line's is shown
    bool lineCursor_ = false;
};
