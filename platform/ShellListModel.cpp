#include "ShellListModel.h"

#include <QCollator>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <algorithm>

#include "DesktopShell.h"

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
    filters_.clear();
    for (const QString& pattern : patterns)
        filters_.push_back(QRegularExpression(QRegularExpression::wildcardToRegularExpression(pattern),
                                              QRegularExpression::CaseInsensitiveOption));
}

bool TShellListModel::Matches(const QString& name) const
{
    if (filters_.empty())
        return true;
    return std::any_of(filters_.begin(), filters_.end(),
                       [&name](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

void TShellListModel::Load(const QString& folder)
{
    std::vector<Entry> entries;
    if (!folder.isEmpty()) {
        // Files only (sub-folders are the tree's business), hidden ones included. Sockets, pipes
        // and dangling links are left out: they can never be opened as pictures.
        QDirIterator it(folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            const QString name = info.fileName();
            if (!Matches(name))
                continue;
            entries.push_back({name, info.size(), info.lastModified(), DesktopShell::FileTypeName(name)});
        }
    }
    beginResetModel();
    folder_ = folder;
    entries_ = std::move(entries);
    SortEntries();
    endResetModel();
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
        case ColName: return e.Name;
        case ColSize: return SizeText(e.Size);
        case ColType: return e.Type;
        case ColModified: return QLocale().toString(e.Modified, QLocale::ShortFormat);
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
        return PathOf(index.row());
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
    Entry& e = entries_[size_t(index.row())];
    if (newName == e.Name)
        return false;
    if (newName.isEmpty() || newName.contains(QLatin1Char('/')) || newName == QLatin1String(".") ||
        newName == QLatin1String("..") || QFileInfo::exists(JoinPath(folder_, newName)) ||
        !QFile::rename(PathOf(index.row()), JoinPath(folder_, newName)))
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
            urls.push_back(QUrl::fromLocalFile(PathOf(i.row())));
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
    auto less = [&](const Entry& a, const Entry& b) {
        switch (column) {
        case ColSize:
            if (a.Size != b.Size)
                return a.Size < b.Size;
            break;
        case ColType:
            if (int c = collator.compare(a.Type, b.Type))
                return c < 0;
            break;
        case ColModified:
            if (a.Modified != b.Modified)
                return a.Modified < b.Modified;
            break;
        default:
            break;
        }
        if (int c = collator.compare(a.Name, b.Name))
            return c < 0;
        return a.Name < b.Name;
    };
    if (sortOrder_ == Qt::AscendingOrder)
        std::stable_sort(entries_.begin(), entries_.end(), less);
    else
        std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) { return less(b, a); });
}
