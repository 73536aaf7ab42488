#pragma once

// How the picture control draws the picture: the zoom and the channel view. Display only; the picture
// itself, which Save writes and Copy copies, is never changed.

#include <QImage>
#include <QRect>

// Which channels are shown. Red, green and blue on and alpha off is the picture as decoded.
// Alpha on shows the picture over a checkerboard with its alpha applied; alpha on with the three
// colours off shows the alpha alone as grey.
struct TChannelView {
    bool Red = true;
    bool Green = true;
    bool Blue = true;
    bool Alpha = false;

    bool IsPlain() const { return Red && Green && Blue && !Alpha; }
    bool operator==(const TChannelView&) const = default;
};

inline constexpr double kMinZoom = 1.0 / 16.0;
inline constexpr double kMaxZoom = 32.0;

// Size of a picture of `size` shown at `zoom`: at least one pixel each way for a picture that has any.
QSize ZoomedSize(const QSize& size, double zoom);

// The picture pixel (column or row) that the zoomed pixel `at` shows, for a picture `length` pixels
// long: nearest neighbour, clamped to the picture.
int PictureCoordinate(int at, double zoom, int length);

// The part `target` of the zoomed picture (in the zoomed picture's coordinates) as an RGB32 tile of
// target's size, drawn pixel for pixel by nearest neighbour. `alpha` is the picture's alpha plane
// (Format_Grayscale8, the picture's size) or null; without it the alpha comes from the picture
// itself when it has an alpha channel, else everything is opaque. The work is proportional to the
// tile, whatever the picture's size.
QImage RenderPicture(const QImage& picture, const QImage* alpha, const TChannelView& view, double zoom,
                     const QRect& target);
