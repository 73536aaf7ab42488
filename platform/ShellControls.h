#pragma once

// Our stand-in for the shell-controls pack: a folder tree, a filtered file list in report view and
// a hidden navigation combo, built on Qt's item views. The tree browses folders only; the list shows
// the files of the tree's current folder that match its filter and fills itself synchronously, so
// that any call that moves the browser returns with the list holding the folder's items.

#include <QComboBox>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTreeView>
#include <functional>
#include <memory>

class QAction;
class QFileIconProvider;
class TFolderTreeModel;
class TFolderWatch;
class QListView;
class TShellListModel;
class TPTShellList;

// Folder tree (FolderTree1). Shows the file system's folders; the selected folder is the current one.
class TPTShellTree : public QTreeView {
    Q_OBJECT
public:
    explicit TPTShellTree(QWidget* parent = nullptr);
    ~TPTShellTree() override;

    // File-system path of the selected folder, "" if none.
    QString CurrentFolder() const;
    // Selects `folderPath`, or its nearest existing parent when it does not exist. Returns false if
    // nothing on the path exists.
    bool SetCurrentFolder(const QString& folderPath);
    // The list that follows this tree's current folder (not owned).
    void SetShellList(TPTShellList* list);
    TPTShellList* ShellList() const { return list_; }
    // The folders get their icons from here on; until then a blank one (see ShowIcons of the list).
    // Shows the folders too, if nothing has yet.
    void ShowIcons();
    // The tree lists no folder until it is first sent to one, or told to show them here: a window
    // can show its first picture before the file system is read.
    void ShowFolders();

signals:
    void Change(); // selected folder changed

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CurrentChanged();
    void ContextMenu(const QPoint& pos);

    std::unique_ptr<QFileIconProvider> icons_; // outlives the model, which uses it to the end
    std::unique_ptr<TFolderTreeModel> model_;  // watches the folders it has read
    TPTShellList* list_ = nullptr;
    QString current_;
};

// Filtered file list (PTShellList1), report view with the columns "Name", "Size", "Type", "Modified",
// or a grid of the same items (the thumbnail view): a second view over the same model and the same
// selection, shown over the whole list while it is on. Everything below holds for both views, and
// so do the keys (Delete, F5, F2 to rename) and the context menu.
class TPTShellList : public QTreeView {
    Q_OBJECT
public:
    explicit TPTShellList(QWidget* parent = nullptr);

    // Name filters, e.g. {"*.tqx", "*.bmp"}; matched without regard to letter case.
    void SetFileFilter(const QStringList& patterns);
    // Or a test of the file name.
    void SetFileFilter(std::function<bool(const QString& name)> accepts);
    // Shows the filtered files of `folderPath` (synchronously; "" empties the list).
    void SetFolder(const QString& folderPath);
    QString Folder() const;
    // The files get their type icons from here on. Until then a blank one of the same size, so that a
    // window can show its first picture before the icon theme is read; it calls this after its first
    // paint.
    void ShowIcons();
    // Reads the folder again, keeping the selection where the selected file is still there.
    void Refresh();
    // Reads the size and time of the item named `fileName` again (its file rewritten in place).
    void RefreshItem(const QString& fileName);
    // The owner's commands on the folder shown, at the end of the folder's context menu (not owned).
    void AddFolderAction(QAction* action);

    int ItemCount() const;
    QString ItemFileName(int i) const;   // name part of item i's path
    QString ItemCaption(int i) const;    // the text shown for item i
    QString ItemPath(int i) const;       // full path of item i
    void SetItemSelected(int i, bool selected);
    int SelCount() const;
    int SelectedIndex() const;           // -1 if none
    QString SelectedFileName() const;    // name part of the selected item's path
    QString SelectedPath() const;        // full path of the selected item, "" if none
    QDateTime ItemModified(int i) const; // item i's modification time
    bool IsEditing() const; // an in-place rename is open, in either view

    // The thumbnail view: the grid (IconMode) in place of the details, over the same items. Whoever
    // shows thumbnails gives the grid its item delegate and its grid size.
    void SetThumbnailView(bool on);
    bool IsThumbnailView() const;
    QListView* ThumbnailGrid() const { return grid_; }

signals:
    // Raised on every change of an item's selection state, as a click would.
    void SelectItem(int item, bool selected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override; // the grid's keys

private:
    void SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected);
    // The context menu of `view` (this list or the grid) at `pos` in its viewport.
    void ContextMenu(QAbstractItemView* view, const QPoint& pos);
    // Delete and F5 on either view: whether `event` was one of them.
    bool FileKey(QKeyEvent* event);
    void DeleteItem(int i);
    void FolderChangedOnDisk(const QString& path);

    TShellListModel* model_;
    TFolderWatch* watch_;  // the folder shown
    QDateTime folderTime_; // its modification time when it was read
    QListView* grid_;
    QList<QAction*> folderActions_;
};

// Hidden navigation combo (PTShellCombo1). Its locator moves the linked tree, and with it the tree's
// list, to a folder.
class TPTShellCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TPTShellCombo(QWidget* parent = nullptr);

    void SetShellTree(TPTShellTree* tree); // not owned
    // Tree and list move there; on return the list holds the folder's filtered items. A folder that
    // does not exist goes to its nearest existing parent.
    void Navigate(const QString& folderPath);

private:
    TPTShellTree* tree_ = nullptr;
};
