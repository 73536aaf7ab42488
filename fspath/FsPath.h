#pragma once

// The one conversion between Qt's file names and the standard library's paths. On POSIX a file
// name is bytes, which Qt decodes with QFile::decodeName; on Windows it is UTF-16 both ways.

#include <QFile>
#include <QString>
#include <filesystem>
#include <string>

inline std::filesystem::path ToFsPath(const QString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
#endif
}

inline QString FromFsPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    const std::string& bytes = path.native();
    return QFile::decodeName(QByteArray(bytes.data(), qsizetype(bytes.size())));
#endif
}
