#pragma once

// The freedesktop counterpart of the registry rows of RegisterFileType, in the user's data and
// configuration folders:
//   extension row    -> MIME package  <data>/mime/packages/tqxviewer-<ext>.xml (type, comment, glob)
//   default icon row -> the icon of that index as <data>/icons/hicolor/scalable/mimetypes/<type>.svg
//   command row      -> desktop entry <data>/applications/tqxviewer.desktop, its icon, and the entry
//                       as the type's default application in <config>/mimeapps.list
// The type name and the open verb need no file of their own: the name is the MIME package's comment
// and opening is what a desktop entry does.

#include <QString>
#include <QStringList>

#include "FileTypeRegistration.h"

class TFreedesktopBackend : public tqx::TFileTypeBackend {
public:
    // `iconFiles[i]` is the SVG of icon index i (0 the program icon, 1 the document icon).
    TFreedesktopBackend(QString dataHome, QString configHome, QStringList iconFiles);
    // The user's folders ($XDG_DATA_HOME, $XDG_CONFIG_HOME) and the icons built into the program.
    TFreedesktopBackend();

    void SetDefaultValue(const tqx::TRegistryRow& row, const tqx::TFileType& type) override;
    // Runs update-mime-database and update-desktop-database on the user's folders where installed.
    void NotifyAssociationsChanged() override;

    static QString MimeTypeName(const tqx::TFileType& type);    // "image/x-tqx"
    static QString DesktopFileId() { return QStringLiteral("tqxviewer.desktop"); }
    // The Exec value that runs `exeName` with the file as its one argument. The path is quoted only
    // when it holds a character the entry format reserves (a space, a quote, '$', ...), with the
    // characters that are special inside quotes escaped, then escaped as a string value: programs
    // that split Exec at spaces without reading quotes (xdg-open without a desktop) run a plain path.
    static QString ExecValue(const QString& exeName);
    static QString DesktopEntryText(const tqx::TFileType& type);
    static QString MimePackageText(const tqx::TFileType& type);

    QString MimePackagePath(const tqx::TFileType& type) const;
    QString DesktopEntryPath() const;
    QString MimeAppsListPath() const;

private:
    void InstallIcon(int index, const QString& target) const;

    QString dataHome_;
    QString configHome_;
    QStringList iconFiles_;
};
