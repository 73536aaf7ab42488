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

QString UpperExtension(const QString& fileName)
{
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : fileName.mid(dot).toUpper();
}

bool IsPictureName(const QString& path)
{
    const QString ext = UpperExtension(FileNameOf(path));
    return ext == QLatin1String(".TQX") || ext == QLatin1String(".BMP");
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
