#pragma once

// The file list's table model: the files of one folder that match the list's name filters, with
// the columns "Name", "Size", "Type", "Modified", in the order of the column the list sorts by. The
// folder is read synchronously with QDirIterator, so that whoever moves the list can use its items
// at once. The file system model Qt offers fills folders on a worker thread and reports them later,
// which would leave a just-navigated list empty.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <vector>

class TShellListModel : public QAbstractTableModel {
public:
    enum Column { ColName, ColSize, ColType, ColModified, ColumnCount };

    struct Entry {
        QString Name;
        qint64 Size = 0;
        QDateTime Modified;
        QString Type;
    };

    using QAbstractTableModel::QAbstractTableModel;

    // Wildcard patterns, e.g. {"*.tqx", "*.bmp"}, matched without regard to letter case; none lets
    // every file through. Takes effect on the next Load().
    void SetFilter(const QStringList& patterns);
    bool Matches(const QString& name) const;

    // Reads `folder` again: its files (not its folders), hidden ones included, that match the
    // filter, in the current sort order. "" empties the list.
    void Load(const QString& folder);

    // The Name column's type icons; until this is called, PlaceholderIcon() in their place. The views
    // are not told (a change signal would refill an open name editor and undo what is being typed):
    // TPTShellList::ShowIcons has them drawn again.
    void ShowIcons();
    // An icon of a type icon's size with nothing drawn, so that rows keep their height when the real
    // icons come.
    static QIcon PlaceholderIcon();

    const QString& Folder() const { return folder_; }
    const std::vector<Entry>& Entries() const { return entries_; }
    QString PathOf(int row) const;
    int RowOf(const QString& name) const; // -1 if no row has that name

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // In-place rename of the Name column: renames the file on disk.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    // Dragging out: file URLs, which file managers, mail programs and editors all take.
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

    // By the column's value (names in natural order without regard to case, sizes, type names,
    // times), rows with equal values by name; descending reverses the whole order.
    void sort(int column, Qt::SortOrder order) override;

private:
    void SortEntries();

    QString folder_;
    std::vector<Entry> entries_;
    std::vector<QRegularExpression> filters_;
    int sortColumn_ = ColName;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool iconsShown_ = false;
};
