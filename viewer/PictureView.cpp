#include "PictureView.h"

#include <algorithm>
#include <cmath>
#include <vector>

QSize ZoomedSize(const QSize& size, double zoom)
{
    auto side = [zoom](int n) { return n <= 0 ? 0 : std::max(1, int(std::lround(double(n) * zoom))); };
    return QSize(side(size.width()), side(size.height()));
}

int PictureCoordinate(int at, double zoom, int length)
{
    if (length <= 0)
        return 0;
    const double p = std::floor((double(at) + 0.5) / zoom);
    return int(std::clamp(p, 0.0, double(length - 1)));
}

namespace {

constexpr int kCheckerSquare = 8;
constexpr QRgb kCheckerLight = 0xFFFFFFFFu;
constexpr QRgb kCheckerDark = 0xFFCCCCCCu;

inline unsigned Blend(unsigned colour, unsigned back, unsigned alpha)
{
    return (colour * alpha + back * (255 - alpha) + 127) / 255;
}

} // namespace

QImage RenderPicture(const QImage& picture, const QImage* alpha, const TChannelView& view, double zoom,
                     const QRect& target)
{
    QImage tile(target.size(), QImage::Format_RGB32);
    if (tile.isNull() || picture.isNull())
        return tile;
    const int w = picture.width();
    const int h = picture.height();
    if (alpha && (alpha->size() != picture.size() || alpha->format() != QImage::Format_Grayscale8))
        alpha = nullptr;
    const bool ownAlpha = !alpha && picture.hasAlphaChannel();
    const bool direct = picture.format() == QImage::Format_BGR888;
    const bool alphaOnly = view.Alpha && !view.Red && !view.Green && !view.Blue;
    const unsigned redMask = view.Red ? 0xFFu : 0u;
    const unsigned greenMask = view.Green ? 0xFFu : 0u;
    const unsigned blueMask = view.Blue ? 0xFFu : 0u;

    std::vector<int> columns(size_t(target.width()));
    for (int i = 0; i < target.width(); ++i)
        columns[size_t(i)] = PictureCoordinate(target.left() + i, zoom, w);

    for (int j = 0; j < target.height(); ++j) {
        const int ty = target.top() + j;
        const int y = PictureCoordinate(ty, zoom, h);
        const uchar* row = picture.constScanLine(y);
        const uchar* alphaRow = alpha ? alpha->constScanLine(y) : nullptr;
        auto* out = reinterpret_cast<QRgb*>(tile.scanLine(j));
        for (int i = 0; i < target.width(); ++i) {
            const int x = columns[size_t(i)];
            unsigned r, g, b, a;
            if (direct) {
                const uchar* p = row + 3 * x;
                b = p[0];
                g = p[1];
                r = p[2];
                a = 255;
            } else {
                const QRgb c = picture.pixel(x, y);
                r = unsigned(qRed(c));
                g = unsigned(qGreen(c));
                b = unsigned(qBlue(c));
                a = ownAlpha ? unsigned(qAlpha(c)) : 255u;
            }
            if (alphaRow)
                a = alphaRow[x];
            if (!view.Alpha) {
                out[i] = qRgb(int(r & redMask), int(g & greenMask), int(b & blueMask));
            } else if (alphaOnly) {
                out[i] = qRgb(int(a), int(a), int(a));
            } else {
                const int tx = target.left() + i;
                const QRgb back = ((tx / kCheckerSquare + ty / kCheckerSquare) & 1) ? kCheckerDark : kCheckerLight;
                out[i] = qRgb(int(Blend(r & redMask, unsigned(qRed(back)), a)),
                              int(Blend(g & greenMask, unsigned(qGreen(back)), a)),
                              int(Blend(b & blueMask, unsigned(qBlue(back)), a)));
            }
        }
    }
    return tile;
}
