#pragma once

// The top (alpha) bits of the shown texture as a grey plane, for the alpha views.

#include <QImage>

#include "ShownPicture.h"

// The top bits of `texture`'s pixels, read from its file again and scaled to 0..255
// (Format_Grayscale8, the texture's size). A null image when no texture is shown (a BMP, a failed
// load), for a layout without top bits, a file that no longer has the texture's size, or one that
// cannot be read: the views then take everything as opaque.
QImage ReadShownAlphaPlane(const TShownPicture& texture);
