// Fuzz target: the main window's file-name rules (FileNames.h). Each line of the input is a path,
// taken as UTF-8 and as the file system's bytes (DecodeName, every byte kept); the Save name, the file name, the kind
// of picture and the choice among the lines as one drop must keep their promises for every one.
// Built with -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "FileNames.h"
#include "FsPath.h"

namespace {

[[noreturn]] void Fail(const char* what, const QString& path)
{
    std::fprintf(stderr, "fuzz_names: %s: \"%s\"\n", what, path.toUtf8().constData());
    __builtin_trap();
}

// The folder part: everything up to and including the last separator.
QString FolderOf(const QString& path)
{
    return path.left(path.size() - FileNameOf(path).size());
}

void CheckPath(const QString& path)
{
    const QString name = FileNameOf(path);
    if (name.contains(QLatin1Char('/')) || name.contains(QDir::separator()) || !path.endsWith(name))
        Fail("the file name holds a separator or is not the end of the path", path);

    // ASCII letters in any case are the extensions the list shows, from the file name's last "." on.
    const qsizetype lastDot = name.lastIndexOf(QLatin1Char('.'));
    const QString ext = lastDot < 0 ? QString() : name.mid(lastDot);
    const bool texture = ext.compare(QLatin1String(".tqx"), Qt::CaseInsensitive) == 0;
    const bool bitmap = ext.compare(QLatin1String(".bmp"), Qt::CaseInsensitive) == 0;
    const tqx::PictureKind kind = PictureKindOf(path);
    if ((kind == tqx::PictureKind::Texture) != texture || (kind == tqx::PictureKind::Bitmap) != bitmap)
        Fail("the kind disagrees with the name's letters", path);
    if (IsPictureName(path) != (texture || bitmap))
        Fail("IsPictureName disagrees with the extension", path);

    const QString save = BmpNameFor(path);
    if (FolderOf(save) != FolderOf(path))
        Fail("the Save name is in another folder", path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (FileNameOf(save) != (dot < 0 ? name : name.left(dot)) + QStringLiteral(".bmp"))
        Fail("the Save name does not replace the extension", path);
    if (BmpNameFor(save) != save)
        Fail("the Save name of a Save name differs", path);
}

void CheckDrop(const QStringList& paths, std::size_t seed)
{
    // Whether a file "exists" is drawn from its name, so a name exists in every position or none.
    auto exists = [seed](const QString& p) { return ((qHash(p, seed) >> 3) & 1u) != 0; };
    QStringList asked;
    const qsizetype chosen = DropChoice(paths, [&](const QString& p) {
        asked.push_back(p);
        return exists(p);
    });
    for (const QString& p : asked)
        if (!IsPictureName(p))
            Fail("existence was asked of a name with another extension", p);
    qsizetype expected = -1;
    for (qsizetype i = paths.size() - 1; i >= 0 && expected < 0; --i)
        if (IsPictureName(paths[i]) && exists(paths[i]))
            expected = i;
    if (chosen != expected)
        Fail("the drop opens another file than the last that qualifies", chosen >= 0 ? paths[chosen] : QString());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    QStringList utf8;
    QStringList native;
    for (const QByteArray& line : bytes.split('\n')) {
        utf8.push_back(QString::fromUtf8(line));
        native.push_back(DecodeName(line)); // as the file list reads a name
    }
    for (const QString& path : utf8)
        CheckPath(path);
    for (const QString& path : native)
        CheckPath(path);
    CheckDrop(utf8, size);
    CheckDrop(native, size * 31 + 7);
    return 0;
}
