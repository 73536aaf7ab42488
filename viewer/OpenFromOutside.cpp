#include "OpenFromOutside.h"

#include <QFileInfo>
#include <QList>
#include <QMimeData>
#include <QUrl>

#include "FileNames.h"
#include "ShellControls.h"

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

void SelectInBrowser(TPTShellCombo& combo, TPTShellList& list, const QString& path, bool byCaption)
{
    combo.Navigate(QFileInfo(path).absolutePath());
    const QString name = FileNameOf(path);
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
            paths.push_back(url.toLocalFile());
    return paths;
}
