#pragma once

// The viewer's command line: a file to open, --compare A B, --help.

#include <QString>
#include <QStringList>

struct TViewerArguments {
    bool Help = false;   // --help or -h: the help text on standard output, no window
    QString File;        // opened at start-up: the first argument, or --compare's first file
    QString CompareWith; // --compare's second file, compared with File once it is shown
    QString Error;       // a usage error: the message on standard error, no window
};

// Only the first argument counts, as it always has, unless it is an option.
TViewerArguments ParseViewerArguments(const QStringList& arguments);

// What --help prints.
QString ViewerHelpText();
