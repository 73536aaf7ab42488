#include "SettingsFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryFile>

#include <algorithm>
#include <optional>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FsPath.h"
#include "IniFile.h"
#include "FileError.h"

namespace {

constexpr const char* kSection = "settings";
constexpr const char* kRemember = "Remember";
constexpr const char* kLastDir = "LastDir";
constexpr const char* kThumbnailView = "ThumbnailView";
constexpr const char* kUserDir = "UserDir";
const QString kFileName = QStringLiteral("tqxviewer.ini");

// The window's layout.
constexpr const char* kWindowLeft = "WindowLeft";
constexpr const char* kWindowTop = "WindowTop";
constexpr const char* kWindowWidth = "WindowWidth";
constexpr const char* kWindowHeight = "WindowHeight";
constexpr const char* kMaximised = "Maximized";
constexpr const char* kTreeWidth = "TreeWidth";
constexpr const char* kListHeight = "ListHeight";
constexpr const char* kListColumns = "ListColumns";
constexpr const char* kThumbnailSize = "ThumbnailSize";
constexpr const char* kFitPictures = "FitPictures";
// Far beyond any screen, yet small enough that sums of them cannot overflow.
constexpr int kMaxLength = 100000;
constexpr int kMaxColumns = 16;

// Folder names travel in the file as the file system's bytes (UTF-8 on Windows), so a name reads
// back as the same folder. The file's own paths go through ToFsPath.
// `key` as an integer within [low, high], or nothing when missing, not an integer or outside.
std::optional<int> ReadBounded(const tqx::TMemIniFile& ini, const char* key, int low, int high)
{
    if (!ini.ValueExists(kSection, key))
        return std::nullopt;
    // Two different defaults tell a value that is not an integer from one that is.
    const std::int32_t a = ini.ReadInteger(kSection, key, low - 1);
    const std::int32_t b = ini.ReadInteger(kSection, key, high + 1);
    if (a != b || a < low || a > high)
        return std::nullopt;
    return int(a);
}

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

TWindowLayout ReadWindowLayout(const tqx::TMemIniFile& ini)
{
    TWindowLayout layout;
    const std::optional<int> left = ReadBounded(ini, kWindowLeft, -kMaxLength, kMaxLength);
    const std::optional<int> top = ReadBounded(ini, kWindowTop, -kMaxLength, kMaxLength);
    const std::optional<int> width = ReadBounded(ini, kWindowWidth, 1, kMaxLength);
    const std::optional<int> height = ReadBounded(ini, kWindowHeight, 1, kMaxLength);
    if (left && top && width && height)
        layout.Geometry = QRect(*left, *top, *width, *height);
    layout.Maximised = ini.ReadBool(kSection, kMaximised, false);
    layout.TreeWidth = ReadBounded(ini, kTreeWidth, 0, kMaxLength);
    layout.ListHeight = ReadBounded(ini, kListHeight, 0, kMaxLength);
    layout.ThumbnailSize = ReadBounded(ini, kThumbnailSize, 0, kMaxLength);
    layout.FitPictures = ini.ReadBool(kSection, kFitPictures, false);
    const QString columns = QString::fromStdString(ini.ReadString(kSection, kListColumns, {}));
    for (const QString& column : columns.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int w = column.trimmed().toInt(&ok);
        if (!ok || w < 1 || w > kMaxLength || layout.ColumnWidths.size() == kMaxColumns)
            break;
        layout.ColumnWidths.push_back(w);
    }
    return layout;
}

void WriteWindowLayout(tqx::TMemIniFile& ini, const TWindowLayout& layout)
{
    auto bounded = [](int v) { return std::clamp(v, -kMaxLength, kMaxLength); };
    if (layout.Geometry) {
        ini.WriteInteger(kSection, kWindowLeft, bounded(layout.Geometry->left()));
        ini.WriteInteger(kSection, kWindowTop, bounded(layout.Geometry->top()));
        ini.WriteInteger(kSection, kWindowWidth, bounded(layout.Geometry->width()));
        ini.WriteInteger(kSection, kWindowHeight, bounded(layout.Geometry->height()));
    }
    ini.WriteBool(kSection, kMaximised, layout.Maximised);
    if (layout.TreeWidth)
        ini.WriteInteger(kSection, kTreeWidth, bounded(*layout.TreeWidth));
    if (layout.ListHeight)
        ini.WriteInteger(kSection, kListHeight, bounded(*layout.ListHeight));
    if (!layout.ColumnWidths.isEmpty()) {
        QStringList columns;
        for (const int w : layout.ColumnWidths.mid(0, kMaxColumns))
            columns << QString::number(bounded(w));
        ini.WriteString(kSection, kListColumns, columns.join(QLatin1Char(',')).toStdString());
    }
    if (layout.ThumbnailSize)
        ini.WriteInteger(kSection, kThumbnailSize, bounded(*layout.ThumbnailSize));
    ini.WriteBool(kSection, kFitPictures, layout.FitPictures);
}

TSettingsPlace SettingsPlaceOf(const QString& programFolder, bool ownedByUser, const QStringList& systemFolders)
{
    if (!ownedByUser)
        return TSettingsPlace::ConfigFolder;
#ifdef _WIN32
    constexpr Qt::CaseSensitivity kCase = Qt::CaseInsensitive;
#else
    constexpr Qt::CaseSensitivity kCase = Qt::CaseSensitive;
#endif
    const QString folder = QDir::cleanPath(QDir::fromNativeSeparators(programFolder));
    for (const QString& system : systemFolders) {
        QString root = QDir::cleanPath(QDir::fromNativeSeparators(system));
        if (root.isEmpty())
            continue;
        if (!root.endsWith(QLatin1Char('/')))
            root += QLatin1Char('/');
        if ((folder + QLatin1Char('/')).startsWith(root, kCase))
            return TSettingsPlace::ConfigFolder;
    }
    return TSettingsPlace::ProgramFolder;
}

QStringList SystemFolders()
{
    QStringList folders;
#ifdef _WIN32
    for (const char* name : {"ProgramFiles", "ProgramFiles(x86)", "ProgramW6432"}) {
        const QString folder = qEnvironmentVariable(name);
        if (!folder.isEmpty())
            folders << QDir::fromNativeSeparators(folder);
    }
#else
    for (const char* folder : {"/usr", "/opt", "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/snap"})
        folders << QString::fromLatin1(folder);
#endif
    return folders;
}

bool FolderOwnedByUser(const QString& folder)
{
#ifdef _WIN32
    (void)folder;
    return true;
#else
    struct stat st {};
    return !folder.isEmpty() && ::stat(ToFsPath(folder).c_str(), &st) == 0 && st.st_uid == ::geteuid();
#endif
}

TSettingsLocation::TSettingsLocation(QString exeFolder, QString configFolder, TSettingsPlace place)
    : exeFolder_(std::move(exeFolder)), configFolder_(std::move(configFolder)), place_(place)
{
}

TSettingsLocation TSettingsLocation::ForThisProgram()
{
    const QString exeFolder = QCoreApplication::applicationDirPath();
    return TSettingsLocation(exeFolder,
                             QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                                 QStringLiteral("/tqxviewer"),
                             SettingsPlaceOf(exeFolder, FolderOwnedByUser(exeFolder), SystemFolders()));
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
    if (place_ == TSettingsPlace::ConfigFolder)
        return ConfigFolderFile();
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
    return SaveWith([&settings](tqx::TMemIniFile& ini) { WriteViewerSettings(ini, settings); });
}

TWindowLayout TSettingsLocation::LoadWindowLayout() const
{
    return ReadWindowLayout(tqx::TMemIniFile(ToFsPath(ReadPath())));
}

QString TSettingsLocation::SaveWindowLayout(const TWindowLayout& layout) const
{
    return SaveWith([&layout](tqx::TMemIniFile& ini) { WriteWindowLayout(ini, layout); });
}

QString TSettingsLocation::SaveWith(const std::function<void(tqx::TMemIniFile&)>& write) const
{
    if (place_ == TSettingsPlace::ConfigFolder) {
        tqx::TMemIniFile user(ToFsPath(ConfigFolderFile()));
        write(user);
        QDir().mkpath(configFolder_);
        user.UpdateFile();
        return ConfigFolderFile();
    }
    tqx::TMemIniFile next(ToFsPath(ExeFolderFile()));
    write(next);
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
    write(user);
    try {
        QDir().mkpath(configFolder_);
        user.UpdateFile();
        return ConfigFolderFile();
    } catch (const tqx::IniFileError& e) {
        throw tqx::IniFileError(firstError + "; " + e.what());
    }
}
