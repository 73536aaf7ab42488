#pragma once

// The main window's rules for file names, free of widgets and of the file system: the file name of a
// path, the kind of picture a name is taken for (tqx::KindOf, the rule tqxconv follows too), the
// Save name a texture gets, and which of the files of a drop is opened.

#include <QString>
#include <QStringList>
#include <functional>

#include "PictureFile.h"

// Everything after the last separator ("/", and "\" where that is the platform's separator).
QString FileNameOf(const QString& path);

// tqx::KindOf of `path`: a texture (".TQX" upper-cased, from the file name's last "." on), a bitmap
// (".BMP") or neither.
tqx::PictureKind PictureKindOf(const QString& path);

// Whether `path` names a texture or a bitmap (PictureKindOf): what the file list shows and a drop
// opens.
bool IsPictureName(const QString& path);

// `path` with the extension of its file name replaced by ".bmp", or ".bmp" appended to a file name
// without one. The folder part is never changed, even when it holds a ".".
QString BmpNameFor(const QString& path);

// The index in `paths` of the file a drop opens: the last one that IsPictureName accepts and for
// which `exists` is true (asked only for names with such an extension); -1 if there is none.
qsizetype DropChoice(const QStringList& paths, const std::function<bool(const QString&)>& exists);
