#include "ViewerArguments.h"

TViewerArguments ParseViewerArguments(const QStringList& arguments)
{
    TViewerArguments parsed;
    // An argument that starts with a dash is an option until "--"; a file whose name starts with
    // one is named after "--" or with a folder before it ("./-a.tqx").
    QStringList files;
    bool options = true;
    for (const QString& argument : arguments) {
        if (options && argument == QLatin1String("--")) {
            options = false;
        } else if (options && argument.startsWith(QLatin1Char('-')) && argument.size() > 1) {
            if (argument == QLatin1String("--help") || argument == QLatin1String("-h"))
                parsed.Help = true;
            else if (argument == QLatin1String("--compare"))
                parsed.Compare = true;
            else if (parsed.Error.isEmpty())
                parsed.Error = QStringLiteral("unknown option: %1").arg(argument);
        } else {
            files.push_back(argument);
        }
    }
    if (parsed.Help || !parsed.Error.isEmpty())
        return parsed;
    if (parsed.Compare) {
        if (files.size() != 2) {
            parsed.Error = QStringLiteral("--compare needs two files: --compare FILE OTHER");
            return parsed;
        }
        parsed.CompareWith = files[1];
    }
    if (!files.isEmpty())
        parsed.File = files.front(); // the first file counts, as it always has
    return parsed;
}

QString ViewerUsageText()
{
    return QStringLiteral("Usage: tqxviewer [FILE]\n"
                          "       tqxviewer --compare FILE OTHER\n");
}

QString ViewerUsageError(const QString& error)
{
    return QStringLiteral("tqxviewer: %1\n%2Try 'tqxviewer --help'.\n").arg(error, ViewerUsageText());
}

QString ViewerHelpText()
{
    return ViewerUsageText() + QStringLiteral(
        "Shows .tqx textures and BMP files; FILE is opened at start-up (its folder shown and the file\n"
        "selected).\n"
        "\n"
        "  --compare FILE OTHER  open FILE and show it beside OTHER (a texture, BMP or PNG file of\n"
        "                        the same size), split by a line the mouse drags; on the picture X\n"
        "                        flips between the two, D shows where they differ, S splits again.\n"
        "                        The status bar gives how many pixels differ, the largest difference\n"
        "                        of red, green and blue and the PSNR, as tqxconv --check does\n"
        "  -h, --help            show this help and exit\n");
}
