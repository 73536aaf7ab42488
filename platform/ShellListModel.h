#pragma once

// The file list's table model: the files of one folder that match the list's name filters, with
// the columns "Name", "Size", "Type", "Modified", in the order of the column the list sorts by. The
// folder is read synchronously with QDirIterator, so that whoever moves the list can use its items
// at once. The file system model Qt offers fills folders on a worker thread and reports them later,
// which would leave a just-navigated list empty.
//
// Reading a folder takes its names only: a file's size and time are read when they are first asked
// for (a row drawn, SizeOf, ModifiedOf) and kept until the folder is read again, or all at once
// when the list sorts by one of them. A stat per file is most of the time of a big folder's
// reading. Times are kept in UTC and shown in local time.

#include <QAbstractTableModel>
#include <QDateTime>
#include <QIcon>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class TShellListModel : public QAbstractTableModel {
public:
    enum Column { ColName, ColSize, ColType, ColModified, ColumnCount };

    using QAbstractTableModel::QAbstractTableModel;

    // Wildcard patterns, e.g. {"*.tqx", "*.bmp"}, matched without regard to letter case; none lets
    // every file through. Takes effect on the next Load().
    void SetFilter(const QStringList& patterns);
    // A test of the file name in place of patterns (none again: every file).
    void SetFilter(std::function<bool(const QString& name)> accepts);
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
    // A row's name, size and modification time (the last two read from the file on first use).
    const QString& NameOf(int row) const { return entries_[size_t(row)].Name; }
    qint64 SizeOf(int row) const { return Stated(row).Size; }
    const QDateTime& ModifiedOf(int row) const { return Stated(row).Modified; } // in UTC
    QString PathOf(int row) const;
    int RowOf(const QString& name) const; // -1 if no row has that name
    // Reads the size and time of the row named `name` again (a file rewritten in place, which the
    // folder does not report) and has it drawn again; the rows keep their order.
    void RefreshRow(const QString& name);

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
    struct Entry {
        QString Name;
        QString Type;
        // Read on first use (see above); a file gone since the folder was read has size 0 and no time.
        mutable bool Stated = false;
        mutable qint64 Size = 0;
        mutable QDateTime Modified;
    };

    // A name filter: a plain "*.ext" is a suffix test, any other pattern its wildcard expression.
    struct Filter {
        QString Suffix; // ".ext", or "" for a pattern matched by `Wildcard`
        QRegularExpression Wildcard;
    };

    const Entry& Stated(int row) const;
    void StateAll() const; // every row's size and time, looked up in the open folder
    void SortEntries();

    QString folder_;
    std::vector<Entry> entries_;
    std::vector<Filter> filters_;
    std::function<bool(const QString&)> accepts_; // instead of filters_ when set
    int sortColumn_ = ColName;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    bool iconsShown_ = false;
};
