#pragma once

// The folder tree's model: the file system's folders and nothing else, in one column. The top items
// are the root folder "/" (on Windows the drives); each folder's subfolders are read the first time
// a view needs them, and from then on the folder is watched and its changes on disk are applied to
// its rows one by one. The watches are added on the watch's own thread (TFolderWatch), never on the
// thread the model lives on.

#include <QAbstractItemModel>
#include <QCollator>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QAbstractFileIconProvider;
class TFolderWatch;
struct TFolderContents;

class TFolderTreeModel : public QAbstractItemModel {
    Q_OBJECT
public:
    explicit TFolderTreeModel(QObject* parent = nullptr);
    ~TFolderTreeModel() override;

    // The folders' icons come from `icons` (not owned; null: none). Nothing is kept of them, so a
    // provider that changes its icons needs the views painted again, no more.
    void SetIconProvider(const QAbstractFileIconProvider* icons);

    // The path of the folder at `index` ("/", "/usr", "C:/Users"), "" for an invalid index.
    QString filePath(const QModelIndex& index) const;
    // The item of the absolute folder path `path`, the folders down to it read, and inserted where
    // they were made after their parent was read; an invalid index when `path` does not exist or is
    // not a folder.
    QModelIndex index(const QString& path);
    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;

    // Whether `a` comes before `b` among the children of a folder: case-insensitive, numbers by
    // their value ("2" before "10"), names that compare equal so in the order of their characters.
    bool Before(const QString& a, const QString& b) const;

    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // A folder whose children have not been read may have some.
    bool hasChildren(const QModelIndex& parent = {}) const override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override; // reads the folder's children

signals:
    // The watch on `folder` is in place (reported from the watch's thread, queued).
    void Watching(const QString& folder);

private:
    struct Node;

    Node* NodeOf(const QModelIndex& index) const;
    QModelIndex IndexOf(const Node* node) const;
    QString PathOf(const Node* node) const;
    // The node of `path`; with `read`, the folders down to it read and inserted as needed.
    Node* Find(const QString& path, bool read);
    void Read(Node* node);
    Node* Insert(Node* parent, const QString& name); // at its place in the order
    void Apply(const TFolderContents& contents);

    std::vector<std::unique_ptr<Node>> top_;
    QCollator collator_;
    const QAbstractFileIconProvider* icons_ = nullptr;
    TFolderWatch* watch_;
};
