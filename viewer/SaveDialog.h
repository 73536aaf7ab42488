#pragma once

// The Save dialog of the main window, the choice it makes (the target file and the format it is
// written in) and the writing of the shown picture there.

#include <QString>

#include <optional>

#include "PictureFile.h"

class QFileDialog;
class QImage;
class QWidget;

struct TShownPicture;

struct TSaveTarget {
    QString Path;
    tqx::PictureFormat Format = tqx::PictureFormat::Bmp;
    bool KeepAlpha = true; // a PNG takes the texture's alpha bits (the dialog's "Keep alpha" box)
};

// The "Save As" dialog (object name "dlgSave"): filters "*.bmp", "*.png" and "All Files (*.*)";
// a name typed without an extension gets the selected filter's ("bmp" for all but "*.png"); no
// question before an existing file is overwritten; resizable. Below the file type box, the check
// box "Keep alpha" (object name "chkKeepAlpha", checked at first, then as the user left it): a PNG
// carries the texture's alpha bits. The dialog is Qt's own, not the desktop's, to hold the box.
QFileDialog* MakeSaveDialog(QWidget* parent);

// Runs `dialog` in the folder of `saveName` with its file name proposed and the BMP filter selected.
// The chosen file and its format: the extension's for a name ending in .png or .bmp (any case), the
// selected filter's for any other name; KeepAlpha as the dialog's box. Nothing when the user cancels.
std::optional<TSaveTarget> AskSaveTarget(QFileDialog& dialog, const QString& saveName);

// Writes `picture` to `target` as 24-bit blue-green-red rows, converted first if it holds another
// format. A PNG with KeepAlpha of a `texture` whose picture carries alpha (tqx::CarriesAlpha) is
// written as RGBA instead, the alpha read from the texture's file again (tqx::ReadAlphaPlane):
// "Stream read error" when the file no longer holds a picture of the shown size. Through a
// temporary file, so a failure leaves the old file (or none); throws FileError.
void SavePicture(const QImage& picture, const TShownPicture& texture, const TSaveTarget& target);
