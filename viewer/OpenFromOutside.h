#pragma once

// Opening a file named from outside the window (the command line, a drop): the browser moves to the
// file's folder and selects it, and the list's selection event loads it; nothing is loaded here.

#include <QString>
#include <QStringList>

class QMimeData;
class TPTShellCombo;
class TPTShellList;

// Whether `path` is an existing file (not a folder).
bool FileExists(const QString& path);

// Whether the file list would list `path` (an existing file) under the name it is given by: the list's
// filter, and, where names do not tell letter case apart, the name as the folder stores it.
bool ListedName(const QString& path);

// Moves the browser to `path`'s folder and selects, of the list's items, the one whose file name
// (or caption, `byCaption`) equals `path`'s file name exactly; every other item is deselected.
void SelectInBrowser(TPTShellCombo& combo, TPTShellList& list, const QString& path, bool byCaption);

// The local files of a drop, in its order.
QStringList LocalFiles(const QMimeData& data);
