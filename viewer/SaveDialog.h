#pragma once

// The Save dialog of the main window, the choice it makes (the target file and the format it is
// written in) and the writing of the shown picture there.

#include <QString>

#include <optional>

#include "PictureFile.h"

class QFileDialog;
class QImage;
class QWidget;

struct TSaveTarget {
    QString Path;
    tqx::PictureFormat Format = tqx::PictureFormat::Bmp;
};

// The "Save As" dialog (object name "dlgSave"): filters "*.bmp", "*.png" and "All Files (*.*)";
// a name typed without an extension gets the selected filter's ("bmp" for all but "*.png"); no
// question before an existing file is overwritten; resizable.
QFileDialog* MakeSaveDialog(QWidget* parent);

// Runs `dialog` in the folder of `saveName` with its file name proposed and the BMP filter selected.
// The chosen file and its format: the extension's for a name ending in .png or .bmp (any case), the
// selected filter's for any other name. Nothing when the user cancels.
std::optional<TSaveTarget> AskSaveTarget(QFileDialog& dialog, const QString& saveName);

// Writes `picture` to `target` as 24-bit blue-green-red rows, converted first if it holds another
// format. Through a temporary file, so a failure leaves the old file (or none); throws TextureError.
void SavePicture(const QImage& picture, const TSaveTarget& target);
