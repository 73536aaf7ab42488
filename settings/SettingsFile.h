#pragma once

// The viewer's settings file, "tqxviewer.ini", section "settings", and where it lives: next to the
// executable of a copy in a folder of the user's own (SettingsPlaceOf), otherwise, and wherever that
// folder cannot be written, in the user's configuration folder, so that settings are never silently
// lost and an installed copy never writes into its own folder.

#include <QString>
#include <QStringList>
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

// Where the settings file lives.
enum class TSettingsPlace {
    ProgramFolder, // beside the executable; the configuration folder where that cannot be written
    ConfigFolder,  // the user's configuration folder only, never beside the executable
};

// The rule. A copy of the program in a folder of the user's own (a portable copy unpacked in the
// user's folders, a build folder, Windows' per-user installation) keeps its settings beside itself;
// an installed copy, one in any of `systemFolders` or in a folder someone else owns, keeps them in
// the user's configuration folder, so it never writes into its own folder, not even as root.
// `ownedByUser`: the folder's owner is the user running the program (POSIX, the effective user id:
// root owns /usr/bin, but a user's copy run with sudo is not root's); always true on Windows.
// `programFolder` is absolute with links resolved (QCoreApplication::applicationDirPath).
TSettingsPlace SettingsPlaceOf(const QString& programFolder, bool ownedByUser, const QStringList& systemFolders);

// The folders programs are installed into: on POSIX systems /usr (with /usr/local), /opt, /bin,
// /sbin, /lib, /lib32, /lib64, /libx32 and /snap; on Windows the Program Files folders
// (%ProgramFiles%, %ProgramFiles(x86)%, %ProgramW6432%).
QStringList SystemFolders();

// Whether the user running the program owns `folder` (POSIX: its owner is the effective user id;
// false when it cannot be read); always true on Windows.
bool FolderOwnedByUser(const QString& folder);

class TSettingsLocation {
public:
    // `configFolder` empty: none (the file beside the executable only, with ProgramFolder).
    TSettingsLocation(QString exeFolder, QString configFolder,
                      TSettingsPlace place = TSettingsPlace::ProgramFolder);
    // The running executable's folder and <user configuration folder>/tqxviewer, placed by
    // SettingsPlaceOf.
    static TSettingsLocation ForThisProgram();

    const QString& ExeFolder() const { return exeFolder_; }
    TSettingsPlace Place() const { return place_; }
    QString ExeFolderFile() const;    // <exe folder>/tqxviewer.ini
    QString ConfigFolderFile() const; // <configuration folder>/tqxviewer.ini

    // The file to read at start. Placed in the configuration folder: the user's copy there. Placed
    // beside the executable: the one next to it while that can be written; otherwise the user's
    // copy if there is one, else the (read-only) one next to the executable.
    QString ReadPath() const;

    TViewerSettings Load() const;
    // Keeps the other sections and keys of the file. Placed in the configuration folder: writes the
    // user's copy there (throws tqx::IniFileError naming it when it cannot be written). Placed beside
    // the executable: writes next to it, or failing that into the user's configuration folder;
    // throws tqx::IniFileError naming both files when neither can be written. Returns the path
    // written.
    QString Save(const TViewerSettings& settings) const;

    // The same for the window's layout keys.
    TWindowLayout LoadWindowLayout() const;
    QString SaveWindowLayout(const TWindowLayout& layout) const;

private:
    bool ExeFolderFileWritable() const;
    QString SaveWith(const std::function<void(tqx::TMemIniFile&)>& write) const;

    QString exeFolder_;
    QString configFolder_;
    TSettingsPlace place_;
};
