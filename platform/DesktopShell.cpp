#include "DesktopShell.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QMimeDatabase>
#include <QProcess>
#include <QUrl>

#include "Resources.h"

namespace DesktopShell {

// On Windows the shell's own file types are used instead (DesktopShell_win32.cpp).
#ifndef _WIN32
QIcon FileTypeIcon(const QString& path)
{
    static QHash<QString, QIcon> cache; // one icon per type; the theme does not change during a run
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    const QString key = type.name();
    if (auto it = cache.constFind(key); it != cache.cend())
        return *it;

    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull() && QFileInfo(path).suffix().compare(QLatin1String("tqx"), Qt::CaseInsensitive) == 0)
        icon = ArtworkIcon(u"XTQX");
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
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    QString name;
    if (type.isValid() && !type.isDefault())
        name = type.comment();
    if (name.isEmpty())
        name = suffix.isEmpty() ? QStringLiteral("File") : suffix.toUpper() + QStringLiteral(" File");
    cache.insert(suffix, name);
    return name;
}
#endif

void ShowInFileManager(const QString& path)
{
    const QFileInfo info(path);
#ifdef Q_OS_WIN
    if (QProcess::startDetached(QStringLiteral("explorer.exe"),
                                {QStringLiteral("/select,") + QDir::toNativeSeparators(info.absoluteFilePath())}))
        return;
#endif
    QDesktopServices::openUrl(QUrl::fromLocalFile(info.isDir() ? info.absoluteFilePath() : info.absolutePath()));
}

void OpenWithDefaultApplication(const QString& path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool MoveToTrash(const QString& path, QString* error)
{
    QFile file(path);
    if (file.moveToTrash())
        return true;
    if (error)
        *error = file.errorString();
    return false;
}

} // namespace DesktopShell
