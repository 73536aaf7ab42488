#include "FolderTreeModel.h"

#include <QAbstractFileIconProvider>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QSet>

#include <algorithm>

#include "FolderWatch.h"
#include "FsPath.h"

namespace {

#ifdef _WIN32
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseInsensitive;
#else
constexpr Qt::CaseSensitivity kNameCase = Qt::CaseSensitive;
#endif

QString JoinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

} // namespace

// One folder. A top item's name is its whole path ("/", "C:/").
struct TFolderTreeModel::Node {
    QString Name;
    Node* Parent = nullptr;
    int Row = 0;       // among its parent's children (or the top items)
    bool Read = false; // its children have been read, and it is watched
    std::vector<std::unique_ptr<Node>> Children;

    // Rows from `from` on numbered again after an insertion or removal.
    void Renumber(size_t from)
    {
        for (size_t i = from; i < Children.size(); ++i)
            Children[i]->Row = int(i);
    }
};

TFolderTreeModel::TFolderTreeModel(QObject* parent)
    : QAbstractItemModel(parent), watch_(new TFolderWatch(true, this))
{
    collator_.setNumericMode(true);
    collator_.setCaseSensitivity(Qt::CaseInsensitive);
    QStringList tops;
#ifdef _WIN32
    for (const QFileInfo& drive : QDir::drives())
        tops.push_back(drive.absoluteFilePath()); // "C:/"
#else
    tops.push_back(QStringLiteral("/"));
#endif
    for (const QString& path : tops) {
        auto node = std::make_unique<Node>();
        node->Name = path;
        node->Row = int(top_.size());
        top_.push_back(std::move(node));
    }
    connect(watch_, &TFolderWatch::Read, this, &TFolderTreeModel::Apply);
    connect(watch_, &TFolderWatch::Watching, this, &TFolderTreeModel::Watching);
}

TFolderTreeModel::~TFolderTreeModel() = default;

void TFolderTreeModel::SetIconProvider(const QAbstractFileIconProvider* icons)
{
    icons_ = icons;
}

bool TFolderTreeModel::Before(const QString& a, const QString& b) const
{
    if (const int c = collator_.compare(a, b))
        return c < 0;
    return a < b;
}

TFolderTreeModel::Node* TFolderTreeModel::NodeOf(const QModelIndex& index) const
{
    return index.isValid() ? static_cast<Node*>(index.internalPointer()) : nullptr;
}

QModelIndex TFolderTreeModel::IndexOf(const Node* node) const
{
    return node ? createIndex(node->Row, 0, const_cast<Node*>(node)) : QModelIndex();
}

QString TFolderTreeModel::PathOf(const Node* node) const
{
    if (!node)
        return {};
    QStringList parts;
    for (; node->Parent; node = node->Parent)
        parts.push_front(node->Name);
    QString path = node->Name;
    for (const QString& part : parts)
        path = JoinPath(path, part);
    return path;
}

QString TFolderTreeModel::filePath(const QModelIndex& index) const
{
    return PathOf(NodeOf(index));
}

QModelIndex TFolderTreeModel::index(const QString& path)
{
    return IndexOf(Find(path, true));
}

QModelIndex TFolderTreeModel::index(int row, int column, const QModelIndex& parent) const
{
    if (column != 0 || row < 0)
        return {};
    const Node* p = NodeOf(parent);
    const auto& rows = p ? p->Children : top_;
    if (size_t(row) >= rows.size())
        return {};
    return IndexOf(rows[size_t(row)].get());
}

QModelIndex TFolderTreeModel::parent(const QModelIndex& child) const
{
    const Node* node = NodeOf(child);
    return node ? IndexOf(node->Parent) : QModelIndex();
}

int TFolderTreeModel::rowCount(const QModelIndex& parent) const
{
    if (parent.column() > 0)
        return 0;
    const Node* p = NodeOf(parent);
    return int(p ? p->Children.size() : top_.size());
}

int TFolderTreeModel::columnCount(const QModelIndex&) const
{
    return 1;
}

bool TFolderTreeModel::hasChildren(const QModelIndex& parent) const
{
    const Node* p = NodeOf(parent);
    if (!p)
        return !top_.empty();
    return !p->Read || !p->Children.empty();
}

bool TFolderTreeModel::canFetchMore(const QModelIndex& parent) const
{
    const Node* p = NodeOf(parent);
    return p && !p->Read;
}

void TFolderTreeModel::fetchMore(const QModelIndex& parent)
{
    if (Node* p = NodeOf(parent))
        Read(p);
}

Qt::ItemFlags TFolderTreeModel::flags(const QModelIndex& index) const
{
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

QVariant TFolderTreeModel::data(const QModelIndex& index, int role) const
{
    const Node* node = NodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        if (!node->Parent) // "/" as it is; a drive without its separator, "C:"
            return node->Name.size() > 1 ? QDir::toNativeSeparators(node->Name).chopped(1) : node->Name;
        return DisplayName(node->Name);
    case Qt::DecorationRole:
        if (!icons_)
            return {};
        return icons_->icon(QFileInfo(PathOf(node)));
    default:
        return {};
    }
}

void TFolderTreeModel::Read(Node* node)
{
    if (node->Read)
        return;
    const QString path = PathOf(node);
    QStringList names = ReadSubfolders(path);
    std::sort(names.begin(), names.end(), [this](const QString& a, const QString& b) { return Before(a, b); });
    node->Read = true;
    if (!names.isEmpty()) {
        beginInsertRows(IndexOf(node), 0, int(names.size()) - 1);
        node->Children.reserve(size_t(names.size()));
        for (QString& name : names) {
            auto child = std::make_unique<Node>();
            child->Name = std::move(name);
            child->Parent = node;
            child->Row = int(node->Children.size());
            node->Children.push_back(std::move(child));
        }
        endInsertRows();
    }
    watch_->Add(path);
}

TFolderTreeModel::Node* TFolderTreeModel::Insert(Node* parent, const QString& name)
{
    auto& rows = parent->Children;
    const auto at = std::lower_bound(rows.begin(), rows.end(), name,
                                     [this](const std::unique_ptr<Node>& n, const QString& s) { return Before(n->Name, s); });
    const size_t row = size_t(at - rows.begin());
    beginInsertRows(IndexOf(parent), int(row), int(row));
    auto child = std::make_unique<Node>();
    child->Name = name;
    child->Parent = parent;
    Node* inserted = child.get();
    rows.insert(rows.begin() + std::ptrdiff_t(row), std::move(child));
    parent->Renumber(row);
    endInsertRows();
    return inserted;
}

TFolderTreeModel::Node* TFolderTreeModel::Find(const QString& path, bool read)
{
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(path));
    if (clean.isEmpty())
        return nullptr;
    Node* node = nullptr;
    QString rest;
    for (const auto& top : top_) {
        const QString& root = top->Name; // ends with its separator
        if (clean.startsWith(root, Qt::CaseInsensitive) || clean.compare(root.chopped(1), Qt::CaseInsensitive) == 0) {
            node = top.get();
            rest = clean.mid(root.size());
            break;
        }
    }
    if (!node)
        return nullptr;
    for (const QString& part : rest.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (read)
            Read(node);
        const auto& rows = node->Children;
        const auto found = std::find_if(rows.begin(), rows.end(), [&part](const std::unique_ptr<Node>& n) {
            return n->Name.compare(part, kNameCase) == 0;
        });
        if (found != rows.end()) {
            node = found->get();
            continue;
        }
        // Made since its parent was read, and the watch has not told yet.
        if (!read || !FileStatusOf(JoinPath(PathOf(node), part)).IsFolder)
            return nullptr;
        node = Insert(node, part);
    }
    return node;
}

void TFolderTreeModel::Apply(const TFolderContents& contents)
{
    Node* node = Find(contents.Folder, false);
    if (!node || !node->Read)
        return;
    // What was read on the watch's thread may be older than a folder found here since: a name is
    // removed or added only when the file system still says so.
    const QString folder = PathOf(node);
    const QSet<QString> now(contents.Folders.begin(), contents.Folders.end());
    const QModelIndex parentIndex = IndexOf(node);
    auto& rows = node->Children;
    auto gone = [&](size_t row) {
        const QString& name = rows[row]->Name;
        return !now.contains(name) && !FileStatusOf(JoinPath(folder, name)).IsFolder;
    };
    for (size_t end = rows.size(); end > 0;) {
        if (!gone(end - 1)) {
            --end;
            continue;
        }
        size_t first = end - 1;
        while (first > 0 && gone(first - 1))
            --first;
        beginRemoveRows(parentIndex, int(first), int(end) - 1);
        rows.erase(rows.begin() + std::ptrdiff_t(first), rows.begin() + std::ptrdiff_t(end));
        node->Renumber(first);
        endRemoveRows();
        end = first;
    }
    QSet<QString> had;
    for (const auto& child : rows)
        had.insert(child->Name);
    for (const QString& name : contents.Folders)
        if (!had.contains(name) && FileStatusOf(JoinPath(folder, name)).IsFolder)
            Insert(node, name);
}
