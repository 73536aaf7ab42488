#pragma once

// One thumbnail of a texture or BMP file, made on the caller's thread: the loader the thumbnail
// grid's workers run (thumbnails/ queues them and keeps what they make).

#include <QImage>
#include <QString>

// A file's thumbnail: the picture fitted within the size asked for, or the loader's error text.
struct TThumbnail {
    QImage Picture;
    QString Error;
};

// Makes the thumbnail of the texture or BMP file at `path`, its longest side `longest` pixels (or
// less for a smaller picture). A texture's is ReadScaledRows' picture at FitWithin's size, ARGB32
// when it carries alpha and RGB32 otherwise (the picture tqx-thumbnailer writes); a BMP's is the
// loaded picture scaled smoothly (FitThumbnail), with an alpha channel when the file has one. As
// the loaders it uses, it reads regular files only and never waits on anything else: a FIFO, a
// device or a folder gives "Cannot open file PATH".
TThumbnail MakeThumbnail(const QString& path, int longest);

// `picture` scaled smoothly to the size tqx::FitWithin gives it within `longest`; a picture that
// fits already is returned as it is.
QImage FitThumbnail(const QImage& picture, int longest);
