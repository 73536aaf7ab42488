#pragma once

// Thin layer over the desktop's services: file-type icons and names, the file manager, the trash.

#include <QIcon>
#include <QString>

namespace DesktopShell {

// Small icon for the file's type from the desktop's icon theme, or Qt's generic file icon.
QIcon FileTypeIcon(const QString& path);
// The desktop's name for the file's type ("BMP image"); for a type the desktop does not know, the
// upper-cased extension and "File" ("TQX File").
QString FileTypeName(const QString& fileName);
// Opens the file manager on the folder that holds `path`, with the item selected where it can.
void ShowInFileManager(const QString& path);
// Opens a file or link with the desktop's default handler, without waiting for it.
void OpenWithDefaultApplication(const QString& path);
// Moves a file to the desktop's trash; returns false (with `error` set) where there is none.
bool MoveToTrash(const QString& path, QString* error);

} // namespace DesktopShell
