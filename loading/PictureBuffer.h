#pragma once

// Memory for the 24-bit pictures the texture loader decodes into.

#include <QImage>

// A width x height picture in Format_BGR888 whose rows are 4-byte aligned like any QImage, in memory
// of its own: 64-byte aligned, and for pictures of 2 MiB and more aligned to 2 MiB and offered to the
// kernel for transparent huge pages (Linux), so that the first write into it costs a few dozen page
// faults instead of one for every 4 KiB. The memory is freed when the last copy of the image goes.
// A null image when the memory cannot be had, or for an empty size.
QImage NewPicture(int width, int height);

// True if `picture` can take a decoded texture of width x height in place: same size and format,
// and no other QImage shares its memory (the clipboard, a caller's copy), so writing into it changes
// nothing anyone else holds.
bool CanReusePicture(const QImage& picture, int width, int height);
