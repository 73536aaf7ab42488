#pragma once

// Memory for the 24-bit pictures the texture loader decodes into.

#include <QImage>

// A width x height picture whose rows are 4-byte aligned like any QImage, in memory
// of its own: 64-byte aligned, and for pictures of 2 MiB and more aligned to 2 MiB and offered to the
// kernel for transparent huge pages (Linux), so that the first write into it costs a few dozen page
// faults instead of one for every 4 KiB. The memory is freed when the last copy of the image goes.
// A null image when the memory cannot be had, or for an empty size.
// `format` is Format_BGR888 (the texture loader's) or a 4-byte format such as Format_RGB32 or
// Format_ARGB32 (the BMP loader's).
QImage NewPicture(int width, int height, QImage::Format format = QImage::Format_BGR888);

// True if `picture` can take a decoded texture of width x height in place: same size and format,
// and no other QImage shares its memory (the clipboard, a caller's copy), so writing into it changes
// nothing anyone else holds.
bool CanReusePicture(const QImage& picture, int width, int height);
