#include "ShellListModel.h"

#include <QCollator>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <numeric>
#include <thread>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include "DesktopShell.h"
#include "FolderEntries.h"
#include "FsPath.h"

namespace {

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

QString SizeText(qint64 size)
{
    // Whole kilobytes, rounded up, as file managers in report view show them.
    const qint64 kb = (size + 1023) / 1024;
    return QLocale().toString(kb) + QStringLiteral(" KB");
}

int Alignment(int column)
{
    return column == TShellListModel::ColSize ? int(Qt::AlignRight | Qt::AlignVCenter)
                                              : int(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

void TShellListModel::SetFilter(const QStringList& patterns)
{
    accepts_ = nullptr;
    filters_.clear();
    for (const QString& pattern : patterns) {
        // "*.ext" with nothing else of the wildcard syntax in it: the name ends with ".ext".
        static const QRegularExpression plainSuffix(QStringLiteral("^\\*\\.[^*?\\[\\]\\\\]*$"));
        if (plainSuffix.match(pattern).hasMatch())
            filters_.push_back({pattern.mid(1), {}});
        else
            filters_.push_back({{}, QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                                       QRegularExpression::CaseInsensitiveOption)});
    }
}

void TShellListModel::SetFilter(std::function<bool(const QString& name)> accepts)
{
    filters_.clear();
    accepts_ = std::move(accepts);
}

bool TShellListModel::Matches(const QString& name) const
{
    if (accepts_)
        return accepts_(name);
    if (filters_.empty())
        return true;
    return std::any_of(filters_.begin(), filters_.end(), [&name](const Filter& f) {
        // A regular expression takes no lone surrogates: a byte that is not UTF-8 is matched as
        // the one character it is shown as.
        return f.Suffix.isEmpty() ? f.Wildcard.match(DisplayName(name)).hasMatch()
                                  : name.endsWith(f.Suffix, Qt::CaseInsensitive);
    });
}

void TShellListModel::Load(const QString& folder)
{
    std::vector<Entry> entries;
    if (!folder.isEmpty()) {
        // Files only (sub-folders are the tree's business), hidden ones included. Sockets, pipes
        // and dangling links are left out: they can never be opened as pictures. The iterator
        // tells files from the rest by the directory entry's type where the file system gives it,
        // without a stat.
        // Names that are not UTF-8 are listed too (Qt's own iterator leaves them out): they are
        // read as bytes and kept, byte for byte, in the text of DecodeName.
        ForEachEntry(folder, TEntryKind::File, [&](QString name) {
            if (!Matches(name))
                return;
            Entry& e = entries.emplace_back();
            e.Type = DesktopShell::FileTypeName(name); // kept per suffix by the desktop layer
            e.Name = std::move(name);
        });
    }
    beginResetModel();
    folder_ = folder;
    entries_ = std::move(entries);
    SortEntries();
    endResetModel();
}

namespace {

// A file's size and modification time (UTC); size 0 and no time for a file that is gone or is no
// longer a file. Times in UTC cost nothing to make and compare; one in local time costs a look-up
// of the time zone each (the C library reads /etc/localtime again when TZ is unset), which for
// 20,000 files was most of a folder's reading. On Linux the file is looked up in the open folder
// `dirFd` (or by its whole path when that is -1), without Qt's file information.
void ReadSizeAndTime(int dirFd, const QString& folder, const QString& name, qint64& size, QDateTime& modified)
{
#ifdef Q_OS_LINUX
    struct stat st;
    const int found = dirFd >= 0 ? ::fstatat(dirFd, EncodeName(name).constData(), &st, 0)
                                 : ::stat(EncodeName(JoinPath(folder, name)).constData(), &st);
    if (found == 0 && S_ISREG(st.st_mode)) {
        size = qint64(st.st_size);
        modified = QDateTime::fromMSecsSinceEpoch(qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000,
                                                  Qt::UTC);
    }
#else
    static_cast<void>(dirFd);
    const QFileInfo info(JoinPath(folder, name));
    if (info.isFile()) {
        size = info.size();
        modified = info.lastModified().toUTC();
    }
#endif
}

} // namespace

const TShellListModel::Entry& TShellListModel::Stated(int row) const
{
    const Entry& e = entries_[size_t(row)];
    if (!e.Stated) {
        ReadSizeAndTime(-1, folder_, e.Name, e.Size, e.Modified);
        e.Stated = true;
    }
    return e;
}

void TShellListModel::RefreshRow(const QString& name)
{
    const int row = RowOf(name);
    if (row < 0)
        return;
    entries_[size_t(row)].Stated = false;
    Stated(row);
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

void TShellListModel::StateAll() const
{
    int dirFd = -1;
#ifdef Q_OS_LINUX
    dirFd = ::open(EncodeName(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
#endif
    // A stat is a system call each, most of the time of a big folder's reading: the rows are
    // split between this thread and a few others, each reading its own rows.
    const auto state = [this, dirFd](size_t first, size_t last) {
        for (size_t i = first; i < last; ++i) {
            const Entry& e = entries_[i];
            if (!e.Stated) {
                ReadSizeAndTime(dirFd, folder_, e.Name, e.Size, e.Modified);
                e.Stated = true;
            }
        }
    };
    constexpr size_t kRowsPerThread = 2000;
    const size_t count = entries_.size();
    const size_t threads = std::clamp<size_t>(count / kRowsPerThread, 1, std::max(1u, std::thread::hardware_concurrency()));
    {
        std::vector<std::jthread> others;
        for (size_t t = 1; t < threads; ++t)
            others.emplace_back(state, count * t / threads, count * (t + 1) / threads);
        state(0, count / threads);
    }
#ifdef Q_OS_LINUX
    if (dirFd >= 0)
        ::close(dirFd);
#endif
}

void TShellListModel::ShowIcons()
{
    iconsShown_ = true;
}

QIcon TShellListModel::PlaceholderIcon()
{
    static const QIcon blank = [] {
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        return QIcon(pixmap);
    }();
    return blank;
}

QString TShellListModel::PathOf(int row) const
{
    return JoinPath(folder_, entries_[size_t(row)].Name);
}

int TShellListModel::RowOf(const QString& name) const
{
    for (size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].Name == name)
            return int(i);
    return -1;
}

int TShellListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(entries_.size());
}

int TShellListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TShellListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole) {
        switch (section) {
        case ColName: return QStringLiteral("Name");
        case ColSize: return QStringLiteral("Size");
        case ColType: return QStringLiteral("Type");
        case ColModified: return QStringLiteral("Modified");
        default: return {};
        }
    }
    if (role == Qt::TextAlignmentRole)
        return Alignment(section);
    return {};
}

QVariant TShellListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Entry& e = entries_[size_t(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case ColName: return DisplayName(e.Name);
        case ColSize: return SizeText(SizeOf(index.row()));
        case ColType: return e.Type;
        case ColModified: return QLocale().toString(ModifiedOf(index.row()).toLocalTime(), QLocale::ShortFormat);
        default: return {};
        }
    case Qt::EditRole:
        return index.column() == ColName ? QVariant(e.Name) : QVariant();
    case Qt::DecorationRole:
        if (index.column() != ColName)
            return {};
        return iconsShown_ ? DesktopShell::FileTypeIcon(PathOf(index.row())) : PlaceholderIcon();
    case Qt::TextAlignmentRole:
        return Alignment(index.column());
    case Qt::ToolTipRole:
        return DisplayName(PathOf(index.row()));
    default:
        return {};
    }
}

Qt::ItemFlags TShellListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid()) {
        f |= Qt::ItemIsDragEnabled;
        if (index.column() == ColName)
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool TShellListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || !index.isValid() || index.column() != ColName)
        return false;
    const QString newName = value.toString();
    std::error_code ec;
    Entry& e = entries_[size_t(index.row())];
    if (newName == e.Name)
        return false;
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") ||
        newName == QLatin1String("..") || std::filesystem::exists(ToFsPath(JoinPath(folder_, newName)), ec) ||
        (std::filesystem::rename(ToFsPath(PathOf(index.row())), ToFsPath(JoinPath(folder_, newName)), ec), ec))
        return false;
    e.Name = newName;
    e.Type = DesktopShell::FileTypeName(newName);
    emit dataChanged(this->index(index.row(), 0), this->index(index.row(), ColumnCount - 1));
    return true;
}

QStringList TShellListModel::mimeTypes() const
{
    return {QStringLiteral("text/uri-list")};
}

QMimeData* TShellListModel::mimeData(const QModelIndexList& indexes) const
{
    QList<QUrl> urls;
    for (const QModelIndex& i : indexes)
        if (i.isValid() && i.column() == ColName)
            urls.push_back(UrlOfPath(PathOf(i.row())));
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

Qt::DropActions TShellListModel::supportedDragActions() const
{
    return Qt::CopyAction | Qt::LinkAction;
}

void TShellListModel::sort(int column, Qt::SortOrder order)
{
    sortColumn_ = column;
    sortOrder_ = order;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    QStringList names;
    for (const QModelIndex& i : before)
        names.push_back(entries_[size_t(i.row())].Name);
    SortEntries();
    QModelIndexList after;
    for (int k = 0; k < before.size(); ++k) {
        const auto it = std::find_if(entries_.begin(), entries_.end(),
                                     [&](const Entry& e) { return e.Name == names[k]; });
        after.push_back(it == entries_.end() ? QModelIndex()
                                             : index(int(it - entries_.begin()), before[k].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void TShellListModel::SortEntries()
{
    QCollator collator;
    collator.setNumericMode(true);
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const int column = sortColumn_;
    const size_t count = entries_.size();
    if (column == ColSize || column == ColModified)
        StateAll(); // every row's size or time gives the order

    // The collator's order of the names, each name's key made once: the sort compares each name
    // about log2(n) times, and two keys compare far faster than the collator compares two names.
    // The C locale's keys are the names' bytes, which do not follow its case-insensitive
    // comparison: there the names are compared, which in that locale is a cheap comparison of
    // their characters.
    const bool keyed = collator.locale().language() != QLocale::C;
    std::vector<QCollatorSortKey> keys;
    if (keyed) {
        keys.reserve(count);
        for (const Entry& e : entries_)
            keys.push_back(collator.sortKey(e.Name));
    }
    // The few type names ranked once in the collator's order, equal names sharing a rank.
    std::vector<int> typeRank;
    if (column == ColType) {
        QHash<QString, int> rank;
        for (const Entry& e : entries_)
            rank.insert(e.Type, 0);
        QStringList types = rank.keys();
        std::sort(types.begin(), types.end(), [&](const QString& a, const QString& b) { return collator.compare(a, b) < 0; });
        for (qsizetype i = 0; i < types.size(); ++i)
            rank[types[i]] = i > 0 && collator.compare(types[i - 1], types[i]) == 0 ? rank.value(types[i - 1]) : int(i);
        typeRank.reserve(count);
        for (const Entry& e : entries_)
            typeRank.push_back(rank.value(e.Type));
    }

    auto less = [&](size_t a, size_t b) {
        const Entry& ea = entries_[a];
        const Entry& eb = entries_[b];
        switch (column) {
        case ColSize:
            if (ea.Size != eb.Size)
                return ea.Size < eb.Size;
            break;
        case ColType:
            if (typeRank[a] != typeRank[b])
                return typeRank[a] < typeRank[b];
            break;
        case ColModified:
            if (ea.Modified != eb.Modified)
                return ea.Modified < eb.Modified;
            break;
        default:
            break;
        }
        if (int c = keyed ? keys[a].compare(keys[b]) : collator.compare(ea.Name, eb.Name))
            return c < 0;
        return ea.Name < eb.Name;
    };
    std::vector<size_t> order(count);
    std::iota(order.begin(), order.end(), size_t(0));
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(order.begin(), order.end(), less);
    else
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return less(b, a); });
    std::vector<Entry> sorted;
    sorted.reserve(count);
    for (size_t i : order)
        sorted.push_back(std::move(entries_[i]));
    entries_ = std::move(sorted);
}
