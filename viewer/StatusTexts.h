#pragma once

// The texts of the status bar's four panels for a shown record: 0 the file name, 1 the size
// ("256 x 128"), 2 the layout or pixel-format text, 3 the elapsed time; after a failure the file
// name and the error's message in panel 3, panels 1 and 2 empty.

#include <QLocale>
#include <QString>

#include <array>

#include "ShownPicture.h"

// Elapsed time of a load for the status bar: seconds with two decimals in the locale's decimal
// separator and " s", e.g. "0.02 s".
QString ElapsedText(qint64 milliseconds, const QLocale& locale = QLocale());

std::array<QString, 4> PanelTexts(const TShownPicture& shown);
