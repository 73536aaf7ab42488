// The file types as the Windows shell knows them: its small icon and its type name for each
// extension, so a registered .tqx file shows the icon and the name the association gave it. The
// rest of DesktopShell (file manager, default handler, recycle bin) is in DesktopShell.cpp.

#include "DesktopShell.h"

#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPixmap>

#include <windows.h>
#include <shellapi.h>

#include "Resources.h"

namespace DesktopShell {

namespace {

// The shell answers for a name alone (SHGFI_USEFILEATTRIBUTES): the file is never opened, so a
// slow or vanished drive cannot hold up the list.
bool ShellInfo(const QString& fileName, UINT what, SHFILEINFOW& info)
{
    const QString name = QStringLiteral("x.") + QFileInfo(fileName).suffix();
    return SHGetFileInfoW(reinterpret_cast<const wchar_t*>(name.utf16()), FILE_ATTRIBUTE_NORMAL, &info,
                          sizeof info, what | SHGFI_USEFILEATTRIBUTES) != 0;
}

// True if HKEY_CLASSES_ROOT has a key for the extension.
bool Registered(const QString& suffix)
{
    if (suffix.isEmpty())
        return false;
    const QString key = QStringLiteral(".") + suffix;
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, reinterpret_cast<const wchar_t*>(key.utf16()), 0, KEY_READ, &handle) !=
        ERROR_SUCCESS)
        return false;
    RegCloseKey(handle);
    return true;
}

} // namespace

QIcon FileTypeIcon(const QString& path)
{
    static QHash<QString, QIcon> cache; // one icon per extension; registrations change between runs
    const QString key = QFileInfo(path).suffix().toLower();
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;

    // A .tqx file has our document icon: the same picture the association names, and there
    // before it too, when the shell would show a blank page.
    QIcon icon;
    if (key == QLatin1String("tqx"))
        icon = ArtworkIcon(u"XTQX");
    SHFILEINFOW info{};
    if (icon.isNull() && ShellInfo(path, SHGFI_ICON | SHGFI_SMALLICON, info) && info.hIcon) {
        const QImage image = QImage::fromHICON(info.hIcon);
        DestroyIcon(info.hIcon);
        if (!image.isNull())
            icon = QIcon(QPixmap::fromImage(image));
    }
    if (icon.isNull())
        icon = QFileIconProvider().icon(QFileIconProvider::File);
    cache.insert(key, icon);
    return icon;
}

QString FileTypeName(const QString& fileName)
{
    static QHash<QString, QString> cache;
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (auto it = cache.constFind(suffix); it != cache.cend())
        return *it;
    // An extension nobody registered gets the name Explorer gives it ("TQX File"): Wine's shell
    // would say ".tqx file".
    QString name;
    SHFILEINFOW info{};
    if (Registered(suffix) && ShellInfo(fileName, SHGFI_TYPENAME, info))
        name = QString::fromWCharArray(info.szTypeName);
    if (name.isEmpty())
        name = suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    cache.insert(suffix, name);
    return name;
}

} // namespace DesktopShell
