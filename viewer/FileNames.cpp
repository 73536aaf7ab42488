#include "FileNames.h"

#include <QDir>
#include <QLatin1String>

#include <algorithm>

#include "FsPath.h"
#include "PictureFile.h"

namespace {

qsizetype LastSeparator(const QString& path)
{
    return std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QDir::separator()));
}

} // namespace

QString FileNameOf(const QString& path)
{
    return path.mid(LastSeparator(path) + 1);
}

tqx::PictureKind PictureKindOf(const QString& path)
{
    return tqx::KindOf(ToFsPath(path));
}

bool IsPictureName(const QString& path)
{
    return PictureKindOf(path) != tqx::PictureKind::None;
}

QString BmpNameFor(const QString& path)
{
    return FromFsPath(tqx::OutputName(ToFsPath(path), ".bmp"));
}

qsizetype DropChoice(const QStringList& paths, const std::function<bool(const QString&)>& exists)
{
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        if (IsPictureName(paths[i]) && exists(paths[i]))
            return i;
    return -1;
}
