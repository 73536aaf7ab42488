#include "ViewerArguments.h"

TViewerArguments ParseViewerArguments(const QStringList& arguments)
{
    TViewerArguments parsed;
    if (arguments.isEmpty())
        return parsed;
    const QString& first = arguments.front();
    if (first == QLatin1String("--help") || first == QLatin1String("-h")) {
        parsed.Help = true;
    } else if (first == QLatin1String("--compare")) {
        if (arguments.size() != 3)
            parsed.Error = QStringLiteral("--compare needs two files: --compare FILE OTHER");
        else {
            parsed.File = arguments[1];
            parsed.CompareWith = arguments[2];
        }
    } else {
        parsed.File = first;
    }
    return parsed;
}

QString ViewerHelpText()
{
    return QStringLiteral(
        "Usage: tqxviewer [FILE]\n"
        "       tqxviewer --compare FILE OTHER\n"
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
