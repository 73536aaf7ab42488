#pragma once

// The one conversion between Qt's file names and the standard library's paths. On Windows a file
// name is UTF-16 both ways. On POSIX it is bytes: names that are UTF-8 (all but a few) are decoded
// as Qt decodes them, and each byte of a name that is not valid UTF-8 (old archives unpack Latin-1
// names) becomes the lone surrogate U+DC00 + byte, which no UTF-8 text decodes to, so that the
// name encodes back to the very same bytes. Such a name must reach the file system through
// EncodeName (or ToFsPath): Qt's own file classes would spell it otherwise.

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QFileInfo>
#include <QString>
#include <QStringView>
#include <QUrl>
#include <filesystem>
#include <string>

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace fspath_detail {

// The code point of the UTF-8 sequence at bytes[at] and its length, or length 0 when the bytes
// there are not a valid sequence (overlong, a surrogate, above U+10FFFF, cut short).
inline char32_t DecodeOne(QByteArrayView bytes, qsizetype at, int& length)
{
    const auto b = [&](qsizetype i) { return static_cast<unsigned char>(bytes[at + i]); };
    const unsigned lead = b(0);
    length = 0;
    int n = 0;
    char32_t cp = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        length = 1;
        return lead;
    }
    if (lead >= 0xC2 && lead <= 0xDF)
        n = 2, cp = lead & 0x1F, least = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF)
        n = 3, cp = lead & 0x0F, least = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4)
        n = 4, cp = lead & 0x07, least = 0x10000;
    else
        return 0;
    if (bytes.size() - at < n)
        return 0;
    for (int i = 1; i < n; ++i) {
        if ((b(i) & 0xC0) != 0x80)
            return 0;
        cp = cp << 6 | (b(i) & 0x3F);
    }
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    length = n;
    return cp;
}

inline bool IsEscapedByte(char16_t c) { return c >= 0xDC80 && c <= 0xDCFF; }

// Whether name[i] stands for a byte: an escape's low surrogate, not the second half of a pair.
inline bool EscapedAt(QStringView name, qsizetype i)
{
    return IsEscapedByte(name[i].unicode()) && (i == 0 || !name[i - 1].isHighSurrogate());
}

} // namespace fspath_detail

// A file name's bytes as text, every byte kept (see above).
inline QString DecodeName(QByteArrayView bytes)
{
    if (bytes.isValidUtf8())
        return QString::fromUtf8(bytes);
    QString name;
    name.reserve(bytes.size());
    for (qsizetype at = 0; at < bytes.size();) {
        int length = 0;
        const char32_t cp = fspath_detail::DecodeOne(bytes, at, length);
        if (length == 0) {
            name.append(QChar(char16_t(0xDC00 + static_cast<unsigned char>(bytes[at]))));
            ++at;
            continue;
        }
        name.append(QString::fromUcs4(&cp, 1));
        at += length;
    }
    return name;
}

// The bytes of a name DecodeName made, or of any other text (as UTF-8). Only a low surrogate that
// is not the second half of a pair is an escaped byte; a pair is a character above U+FFFF.
inline QByteArray EncodeName(QStringView name)
{
    auto escapedAt = [&name](qsizetype i) { return fspath_detail::EscapedAt(name, i); };
    bool escaped = false;
    for (qsizetype i = 0; i < name.size() && !escaped; ++i)
        escaped = escapedAt(i);
    if (!escaped)
        return name.toUtf8();
    QByteArray bytes;
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        if (!escapedAt(i))
            continue;
        bytes += name.mid(from, i - from).toUtf8();
        bytes += char(name[i].unicode() - 0xDC00);
        from = i + 1;
    }
    bytes += name.mid(from).toUtf8();
    return bytes;
}

// A name as it is shown: each byte that is not UTF-8 as the replacement character.
inline QString DisplayName(QString name)
{
    for (qsizetype i = 0; i < name.size(); ++i)
        if (fspath_detail::EscapedAt(name, i))
            name[i] = QChar(QChar::ReplacementCharacter);
    return name;
}

inline std::filesystem::path ToFsPath(const QString& path)
{
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    const QByteArray bytes = EncodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
#endif
}

inline QString FromFsPath(const std::filesystem::path& path)
{
#ifdef _WIN32
    return QString::fromStdWString(path.native());
#else
    const std::string& bytes = path.native();
    return DecodeName(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
#endif
}

// The file:// URL of a local path, its bytes percent-encoded as they are (a name that is not UTF-8
// keeps its bytes, as other programs' URLs of it have them).
inline QUrl UrlOfPath(const QString& path)
{
#ifdef _WIN32
    return QUrl::fromLocalFile(path);
#else
    return QUrl::fromEncoded("file://" + EncodeName(path).toPercentEncoding("/"));
#endif
}

// The local path a file:// URL names, with every byte its percent-encoding gives (see DecodeName);
// "" for a URL that is not a local file.
inline QString PathOfUrl(const QUrl& url)
{
#ifdef _WIN32
    return url.toLocalFile();
#else
    if (!url.isLocalFile())
        return {};
    return DecodeName(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
#endif
}

// What the file system says of the file at `path` (links followed), looked up by its real name.
struct TFileStatus {
    bool IsFile = false; // a regular file
    bool IsFolder = false;
    qint64 Size = -1;
    QDateTime Modified;
};

inline TFileStatus FileStatusOf(const QString& path)
{
    TFileStatus status;
#ifdef _WIN32
    const QFileInfo info(path);
    status.IsFile = info.isFile();
    status.IsFolder = info.isDir();
    if (info.exists()) {
        status.Size = info.size();
        status.Modified = info.lastModified();
    }
#else
    struct stat st;
    if (::stat(EncodeName(path).constData(), &st) != 0)
        return status;
    status.IsFile = S_ISREG(st.st_mode);
    status.IsFolder = S_ISDIR(st.st_mode);
    status.Size = qint64(st.st_size);
    status.Modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000);
#endif
    return status;
}
