// Fuzz target: the main window's file-name rules (FileNames.h). Each line of the input is a path,
// taken as UTF-8 and as the file system's bytes; the Save name, the file name, the upper-cased
// extension and the choice among the lines as one drop must keep their promises for every one.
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

    const QString ext = UpperExtension(name);
    if (ext.isEmpty() != !name.contains(QLatin1Char('.')))
        Fail("a name with a '.' has no extension, or one without has one", path);
    if (!ext.isEmpty() && (!ext.startsWith(QLatin1Char('.')) || ext.lastIndexOf(QLatin1Char('.')) != 0))
        Fail("the extension does not start at the last '.'", path);
    // ASCII letters in any case are the extensions the list shows.
    const bool texture = name.endsWith(QLatin1String(".tqx"), Qt::CaseInsensitive);
    const bool bitmap = name.endsWith(QLatin1String(".bmp"), Qt::CaseInsensitive);
    if ((ext == QLatin1String(".TQX")) != texture || (ext == QLatin1String(".BMP")) != bitmap)
        Fail("the extension test disagrees with the name's letters", path);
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
        native.push_back(QFile::decodeName(line));
    }
    for (const QString& path : utf8)
        CheckPath(path);
    for (const QString& path : native)
        CheckPath(path);
    CheckDrop(utf8, size);
    CheckDrop(native, size * 31 + 7);
    return 0;
}
