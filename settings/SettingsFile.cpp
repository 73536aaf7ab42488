#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

#include "FsPath.h"
#include "IniFile.h"
#include "TextureError.h"

namespace {

constexpr const char* kSection = "settings";
constexpr const char* kRemember = "Remember";
constexpr const char* kLastDir = "LastDir";
constexpr const char* kThumbnailView = "ThumbnailView";
constexpr const char* kUserDir = "UserDir";
const QString kFileName = QStringLiteral("tqxviewer.ini");

// Folder names travel in the file as the file system's bytes (UTF-8 on Windows), so a name reads
// back as the same folder. The file's own paths go through ToFsPath.
std::string FolderValue(const QString& folder) { return tqx::PathText(ToFsPath(folder)); }

QString FolderFromValue(const std::string& value)
{
#ifdef _WIN32
    return FromFsPath(std::filesystem::path(std::u8string(value.begin(), value.end())));
#else
    return FromFsPath(std::filesystem::path(value));
#endif
}

} // namespace

TViewerSettings ReadViewerSettings(const tqx::TMemIniFile& ini)
{
    TViewerSettings settings;
    settings.Remember = ini.ReadBool(kSection, kRemember, true);
    settings.LastDir = FolderFromValue(ini.ReadString(kSection, kLastDir, {}));
    settings.UserDir = FolderFromValue(ini.ReadString(kSection, kUserDir, {}));
    settings.ThumbnailView = ini.ReadBool(kSection, kThumbnailView, false);
    return settings;
}

void WriteViewerSettings(tqx::TMemIniFile& ini, const TViewerSettings& settings)
{
    // A value the file cannot hold is refused by WriteString, and the previous one stays.
    ini.WriteBool(kSection, kRemember, settings.Remember);
    ini.WriteString(kSection, kLastDir, FolderValue(settings.LastDir));
    ini.WriteString(kSection, kUserDir, FolderValue(settings.UserDir));
    if (settings.ThumbnailView || ini.ValueExists(kSection, kThumbnailView))
        ini.WriteBool(kSection, kThumbnailView, settings.ThumbnailView);
}

TSettingsLocation::TSettingsLocation(QString exeFolder, QString configFolder)
    : exeFolder_(std::move(exeFolder)), configFolder_(std::move(configFolder))
{
}

TSettingsLocation TSettingsLocation::ForThisProgram()
{
    return TSettingsLocation(QCoreApplication::applicationDirPath(),
                             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/tqxviewer"));
}

QString TSettingsLocation::ExeFolderFile() const { return QDir(exeFolder_).filePath(kFileName); }

QString TSettingsLocation::ConfigFolderFile() const { return QDir(configFolder_).filePath(kFileName); }

bool TSettingsLocation::ExeFolderFileWritable() const
{
    // Permission bits do not tell (root, read-only mounts, ACLs): try to create a file there.
    QTemporaryFile probe(QDir(exeFolder_).filePath(QStringLiteral(".tqxviewer-XXXXXX")));
    if (!probe.open())
        return false;
    // A file there that TMemIniFile would not write over (not a file, unreadable, too large) counts
    // as unwritable too, so the user's copy written in its place is the one read.
    const QFileInfo file(ExeFolderFile());
    return !file.exists() || (file.isFile() && file.isWritable() && file.isReadable() &&
                              file.size() <= qint64(tqx::TMemIniFile::kMaxFileSize));
}

QString TSettingsLocation::ReadPath() const
{
    if (configFolder_.isEmpty() || ExeFolderFileWritable() || !QFileInfo::exists(ConfigFolderFile()))
        return ExeFolderFile();
    return ConfigFolderFile();
}

TViewerSettings TSettingsLocation::Load() const
{
    return ReadViewerSettings(tqx::TMemIniFile(ToFsPath(ReadPath())));
}

QString TSettingsLocation::Save(const TViewerSettings& settings) const
{
    tqx::TMemIniFile next(ToFsPath(ExeFolderFile()));
    WriteViewerSettings(next, settings);
    std::string firstError;
    try {
        next.UpdateFile();
        return ExeFolderFile();
    } catch (const tqx::IniFileError& e) {
        firstError = e.what();
    }
    if (configFolder_.isEmpty())
        throw tqx::IniFileError(firstError);

    // The user's copy starts from the file next to the executable, so its other keys carry over.
    tqx::TMemIniFile user = QFileInfo::exists(ConfigFolderFile())
                                ? tqx::TMemIniFile(ToFsPath(ConfigFolderFile()))
                                : tqx::TMemIniFile::FromText(ToFsPath(ConfigFolderFile()),
                                                             tqx::TMemIniFile(ToFsPath(ExeFolderFile())).Text());
    WriteViewerSettings(user, settings);
    try {
        QDir().mkpath(configFolder_);
        user.UpdateFile();
        return ConfigFolderFile();
    } catch (const tqx::IniFileError& e) {
        throw tqx::IniFileError(firstError + "; " + e.what());
    }
}
