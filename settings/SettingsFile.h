#pragma once

// The viewer's settings file, "tqxviewer.ini", section "settings", and where it lives: next to the
// executable, or, where that folder cannot be written (an installed copy in a system folder), in the
// user's configuration folder, so that settings are never silently lost.

#include <QString>
#include <functional>
#include <string>

#include "WindowLayoutSetting.h"

namespace tqx {
class TMemIniFile;
}

struct TViewerSettings {
    bool Remember = true;  // start in LastDir (true) or in UserDir (false)
    QString LastDir;       // the tree's current folder when the viewer last closed
    QString UserDir;       // the fixed start folder
    bool ThumbnailView = false; // the file list shows thumbnails (key absent: the details view)
};

// Reads the keys; missing keys and a Remember or ThumbnailView that is not an integer give the
// defaults.
TViewerSettings ReadViewerSettings(const tqx::TMemIniFile& ini);
// Writes the keys (ThumbnailView only when on or already in the file, so that a file of a viewer
// that never showed thumbnails stays as it was); a folder name that one line cannot hold (a line break) keeps the value
// the file had.
void WriteViewerSettings(tqx::TMemIniFile& ini, const TViewerSettings& settings);

// The window's layout keys of the same section. A key that is missing, not an integer or out of
// its range leaves its value unset (the design's); the column widths are read as far as they are
// valid.
TWindowLayout ReadWindowLayout(const tqx::TMemIniFile& ini);
// Writes every value the layout has; a key of an unset value is left as the file has it.
void WriteWindowLayout(tqx::TMemIniFile& ini, const TWindowLayout& layout);

class TSettingsLocation {
public:
    TSettingsLocation(QString exeFolder, QString configFolder);
    // The running executable's folder and <user configuration folder>/tqxviewer.
    static TSettingsLocation ForThisProgram();

    const QString& ExeFolder() const { return exeFolder_; }
    QString ExeFolderFile() const;    // <exe folder>/tqxviewer.ini
    QString ConfigFolderFile() const; // <configuration folder>/tqxviewer.ini

    // The file to read at start: the one next to the executable while that can be written;
    // otherwise the user's copy if there is one, else the (read-only) one next to the executable.
    QString ReadPath() const;

    TViewerSettings Load() const;
    // Writes next to the executable, or failing that into the user's configuration folder, keeping
    // the other sections and keys of the file. Returns the path written; throws tqx::IniFileError
    // naming both files when neither can be written.
    QString Save(const TViewerSettings& settings) const;

    // The same for the window's layout keys.
    TWindowLayout LoadWindowLayout() const;
    QString SaveWindowLayout(const TWindowLayout& layout) const;

private:
    bool ExeFolderFileWritable() const;
    QString SaveWith(const std::function<void(tqx::TMemIniFile&)>& write) const;

    QString exeFolder_;
    QString configFolder_;
};
