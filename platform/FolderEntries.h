#pragma once

// The one reading of a folder's entries for the browser: the list's files and the tree's folders.
// On POSIX the entries are read with readdir and their names kept as the file system's bytes
// (DecodeName), so a name that is not UTF-8 still names its file; the entry's type is taken where
// the file system gives it, and a link is followed to what it names. Elsewhere Qt's iterator.

#include <QDir>
#include <QDirIterator>
#include <QString>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "FsPath.h"

enum class TEntryKind { File, Folder };

// Calls `found` with the name of each entry of `folder` of `kind` (a file, or a folder other than
// "." and ".."), hidden ones included: sockets, pipes and dangling links are neither.
template <typename Found>
void ForEachEntry(const QString& folder, TEntryKind kind, Found found)
{
#ifndef _WIN32
    const int dirFd = ::open(EncodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;
    DIR* dir = ::fdopendir(dirFd);
    if (dir == nullptr) {
        ::close(dirFd);
        return;
    }
    const unsigned char wanted = kind == TEntryKind::File ? DT_REG : DT_DIR;
    while (const dirent* entry = ::readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        bool match = entry->d_type == wanted;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st;
            match = ::fstatat(dirFd, name, &st, 0) == 0 &&
                    (kind == TEntryKind::File ? S_ISREG(st.st_mode) : S_ISDIR(st.st_mode));
        }
        if (match)
            found(DecodeName(QByteArrayView(name)));
    }
    ::closedir(dir);
#else
    QDirIterator it(folder, kind == TEntryKind::File ? QDir::Files | QDir::Hidden
                                                     : QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        found(it.fileName());
    }
#endif
}
