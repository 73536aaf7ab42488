#pragma once

// The viewer's command line: a file to open, --compare A B, --help.

#include <QString>
#include <QStringList>

struct TViewerArguments {
    bool Help = false;   // --help or -h: the help text on standard output, no window
    QString File;        // opened at start-up: the first argument, or --compare's first file
    QString CompareWith; // --compare's second file, compared with File once it is shown
    bool Compare = false; // --compare was given
    QString Error;       // a usage error (an unknown option, --compare without two files): no window
};

// Options are --help (-h) and --compare; any other argument that starts with a dash, before "--",
// is a usage error. Of the files only the first counts, as it always has, unless --compare names two.
TViewerArguments ParseViewerArguments(const QStringList& arguments);

// The usage lines, which begin the help text and follow every usage error.
QString ViewerUsageText();
// What a usage error prints on standard error: the error, the usage lines, where to find help.
QString ViewerUsageError(const QString& error);

// What --help prints.
QString ViewerHelpText();
