#include "OpenFromOutside.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "FileNames.h"
#include "FsPath.h"
#include "ShellControls.h"

bool FileExists(const QString& path)
{
    const TFileStatus status = FileStatusOf(path);
    return status.Size >= 0 && !status.IsFolder;
}

bool ListedName(const QString& path)
{
    const QString name = FileNameOf(path);
    if (!IsPictureName(name))
        return false;
#if defined(_WIN32) || defined(__APPLE__)
    const QStringList stored = QFileInfo(path).dir().entryList({name}, QDir::Files | QDir::Hidden | QDir::System);
    return stored.contains(name);
#else
    return true;
#endif
}

void SelectInBrowser(TPTShellCombo& combo, TPTShellList& list, const QString& path, bool byCaption)
{
    combo.Navigate(QFileInfo(path).absolutePath());
    // Captions are names as shown: a byte that is not UTF-8 as the replacement character.
    const QString name = byCaption ? DisplayName(FileNameOf(path)) : FileNameOf(path);
    for (int i = 0; i < list.ItemCount(); ++i) {
        const QString itemName = byCaption ? list.ItemCaption(i) : list.ItemFileName(i);
        list.SetItemSelected(i, itemName == name);
    }
}

QStringList LocalFiles(const QMimeData& data)
{
    QStringList paths;
    for (const QUrl& url : data.urls())
        if (url.isLocalFile())
            paths.push_back(PathOfUrl(url));
    return paths;
}
