#include "ShellControls.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QStyle>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTimer>

#include <atomic>

#include "DesktopShell.h"
#include "FolderTreeModel.h"
#include "FolderWatch.h"
#include "ShellListModel.h"

namespace {

// A folder path without a trailing separator, except for the root itself.
QString CleanFolder(const QString& path)
{
    if (path.isEmpty())
        return {};
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// `path` if it is a folder, otherwise its nearest existing parent; "" if there is none.
QString ExistingFolder(const QString& path)
{
    QString p = CleanFolder(path);
    while (!p.isEmpty()) {
        if (QFileInfo(p).isDir())
            return p;
        const QString parent = QFileInfo(p).path();
        if (parent == p)
            break;
        p = parent;
    }
    return {};
}

// Folder icons from the desktop's theme, or the style's own where there is no theme (a bare X server),
// given out only once Show() has run: until the window is on screen the folders have a blank one, so
// that neither the theme's index nor the style's pictures are read before the first paint.
// Every folder has the same type (the root too), so the themed icon of a folder is looked up once and
// so is each fallback: the model asks for the icon of every folder it paints, and a theme or style
// look-up costs far more than a copy (the style builds a new icon from its pictures each time).
class TFolderIconProvider : public QFileIconProvider {
public:
    // On the window's thread. The icons are set before `shown_` and never after, so a reader on
    // another thread would see them only once they are complete.
    void Show()
    {
        if (shown_.load(std::memory_order_acquire))
            return;
        root_ = Themed(QFileIconProvider::icon(QFileInfo(QDir::rootPath())), QStyle::SP_DriveHDIcon);
        folder_ = Themed(QFileIconProvider::icon(Folder), QStyle::SP_DirIcon);
        shown_.store(true, std::memory_order_release);
    }
    QIcon icon(IconType type) const override
    {
        if (!shown_.load(std::memory_order_acquire))
            return blank_;
        return Themed(QFileIconProvider::icon(type), type == Drive ? QStyle::SP_DriveHDIcon : QStyle::SP_DirIcon);
    }
    QIcon icon(const QFileInfo& info) const override
    {
        if (!shown_.load(std::memory_order_acquire))
            return blank_;
        return info.isRoot() ? root_ : folder_;
    }

private:
    static QIcon Themed(const QIcon& themed, QStyle::StandardPixmap fallback)
    {
        if (!themed.isNull() && !themed.availableSizes().isEmpty())
            return themed;
        return QApplication::style()->standardIcon(fallback);
    }

    std::atomic<bool> shown_{false};
    const QIcon blank_ = TShellListModel::PlaceholderIcon();
    QIcon root_;
    QIcon folder_;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// TPTShellTree

TPTShellTree::TPTShellTree(QWidget* parent)
    : QTreeView(parent), icons_(std::make_unique<TFolderIconProvider>()), model_(std::make_unique<TFolderTreeModel>())
{
    // Folders only, hidden ones too, so that any folder the program is sent to can be shown. The
    // model reads a folder when the view first needs it and watches it from a thread of its own.
    model_->SetIconProvider(icons_.get());
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setIndentation(19);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setContextMenuPolicy(Qt::CustomContextMenu);
    setAnimated(false);
    setExpandsOnDoubleClick(true);
    connect(this, &QWidget::customContextMenuRequested, this, &TPTShellTree::ContextMenu);
    // Folders made and removed on disk arrive as rows above the current one; keep it in sight. Looked
    // at on the next turn of the event loop, once the view has laid the rows out.
    auto keepInSight = [this] {
        if (isVisible() && currentIndex().isValid() && !viewport()->rect().contains(visualRect(currentIndex())))
            scrollTo(currentIndex(), PositionAtCenter);
    };
    connect(model_.get(), &QAbstractItemModel::rowsInserted, this, keepInSight, Qt::QueuedConnection);
    connect(model_.get(), &QAbstractItemModel::rowsRemoved, this, keepInSight, Qt::QueuedConnection);
}

void TPTShellTree::ShowFolders()
{
    if (model())
        return;
    setModel(model_.get());
    // The root folder is the one top item; keep it open so that its folders show.
    expand(model_->index(0, 0));
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { CurrentChanged(); });
}

TPTShellTree::~TPTShellTree() = default;

void TPTShellTree::ShowIcons()
{
    ShowFolders();
    static_cast<TFolderIconProvider*>(icons_.get())->Show();
    viewport()->update(); // the model keeps no icons: the rows are painted with the new ones

}

QString TPTShellTree::CurrentFolder() const
{
    return current_;
}

bool TPTShellTree::SetCurrentFolder(const QString& folderPath)
{
    const QString folder = ExistingFolder(folderPath);
    if (folder.isEmpty())
        return false;
    ShowFolders();
    const QModelIndex index = model_->index(folder);
    if (!index.isValid())
        return false;
    // The folder's own subfolders too, so that it is watched and shows whether it has any.
    if (model_->canFetchMore(index))
        model_->fetchMore(index);
    for (QModelIndex p = index.parent(); p.isValid(); p = p.parent())
        expand(p);
    setCurrentIndex(index);
    scrollTo(index);
    // setCurrentIndex reports a change only when the index differs; make sure the list follows
    // even when the tree was already there (the folder may have changed on disk).
    if (current_ != folder) {
        current_ = folder;
        if (list_)
            list_->SetFolder(current_);
        emit Change();
    }
    return true;
}

void TPTShellTree::showEvent(QShowEvent* event)
{
    QTreeView::showEvent(event);
    // Once laid out, bring the folder chosen before the window showed into the middle of the view.
    QTimer::singleShot(0, this, [this] {
        if (currentIndex().isValid())
            scrollTo(currentIndex(), PositionAtCenter);
    });
}

void TPTShellTree::SetShellList(TPTShellList* list)
{
    list_ = list;
    if (list_)
        list_->SetFolder(current_);
}

void TPTShellTree::CurrentChanged()
{
    const QModelIndex index = currentIndex();
    const QString folder = index.isValid() ? CleanFolder(model_->filePath(index)) : QString();
    if (folder == current_)
        return;
    // The current folder vanished from disk and the view picked a neighbour: go up to the nearest
    // folder that still holds it instead.
    if (!current_.isEmpty() && !QFileInfo(current_).isDir()) {
        const QString up = ExistingFolder(current_);
        if (!up.isEmpty() && up != folder) {
            const QModelIndex upIndex = model_->index(up);
            if (upIndex.isValid()) {
                setCurrentIndex(upIndex); // comes back here with `up`
                return;
            }
        }
    }
    current_ = folder;
    if (list_)
        list_->SetFolder(current_);
    emit Change();
}

void TPTShellTree::ContextMenu(const QPoint& pos)
{
    const QModelIndex index = indexAt(pos);
    if (!index.isValid())
        return;
    const QString path = model_->filePath(index);
    QMenu menu(this);
    connect(menu.addAction(QStringLiteral("&Open")), &QAction::triggered, this,
            [this, index] { setCurrentIndex(index); });
    connect(menu.addAction(isExpanded(index) ? QStringLiteral("&Collapse") : QStringLiteral("&Expand")),
            &QAction::triggered, this, [this, index] { setExpanded(index, !isExpanded(index)); });
    menu.addSeparator();
    connect(menu.addAction(QStringLiteral("Copy &Path")), &QAction::triggered, this,
            [path] { QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path)); });
    connect(menu.addAction(QStringLiteral("Show in &File Manager")), &QAction::triggered, this,
            [path] { DesktopShell::ShowInFileManager(path); });
    menu.exec(viewport()->mapToGlobal(pos));
}

// ---------------------------------------------------------------------------------------------------
// TPTShellList

namespace {

// The thumbnail grid, telling whether a rename is open in it.
class TThumbnailGridView : public QListView {
public:
    using QListView::QListView;
    bool IsEditing() const { return state() == EditingState; }
};

} // namespace

TPTShellList::TPTShellList(QWidget* parent)
    : QTreeView(parent), model_(new TShellListModel(this)), watch_(new TFolderWatch(false, this)),
      grid_(new TThumbnailGridView(this))
{
    setModel(model_);
    grid_->setObjectName(QStringLiteral("ThumbnailGrid"));
    grid_->setModel(model_);
    grid_->setSelectionModel(selectionModel()); // one selection for both views
    grid_->setViewMode(QListView::IconMode);
    grid_->setResizeMode(QListView::Adjust);
    grid_->setMovement(QListView::Static);
    grid_->setUniformItemSizes(true);
    grid_->setWrapping(true);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::EditKeyPressed);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    grid_->installEventFilter(this);
    grid_->setDragDropMode(QAbstractItemView::DragOnly);
    grid_->setDefaultDropAction(Qt::CopyAction);
    grid_->setMouseTracking(true);
    grid_->hide();
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setDragDropMode(QAbstractItemView::DragOnly);
    setDefaultDropAction(Qt::CopyAction);
    setSortingEnabled(true);
    sortByColumn(TShellListModel::ColName, Qt::AscendingOrder);
    setContextMenuPolicy(Qt::CustomContextMenu);
    header()->setStretchLastSection(true);
    header()->setSectionsMovable(false);
    header()->resizeSection(TShellListModel::ColName, 170);
    header()->resizeSection(TShellListModel::ColSize, 64);
    header()->resizeSection(TShellListModel::ColType, 110);
    header()->resizeSection(TShellListModel::ColModified, 150);

    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &TPTShellList::SelectionChanged);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ContextMenu(this, pos); });
    connect(grid_, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) { ContextMenu(grid_, pos); });

    // Follow changes on disk. Changes come in bursts (a copy of many files), so read the folder
    // once the burst is over.
    auto* refreshTimer = new QTimer(this);
    refreshTimer->setSingleShot(true);
    refreshTimer->setInterval(150);
    connect(watch_, &TFolderWatch::Changed, refreshTimer, qOverload<>(&QTimer::start));
    // The watch comes in place a little after the folder was read: a change in between shows in the
    // folder's time.
    connect(watch_, &TFolderWatch::Watching, refreshTimer, [this, refreshTimer](const QString& folder) {
        if (folder == model_->Folder() && QFileInfo(folder).lastModified() != folderTime_)
            refreshTimer->start();
    });
    connect(refreshTimer, &QTimer::timeout, this, [this] { FolderChangedOnDisk(model_->Folder()); });
}

void TPTShellList::ShowIcons()
{
    model_->ShowIcons();
    viewport()->update();
    grid_->viewport()->update();
}

void TPTShellList::SetFileFilter(const QStringList& patterns)
{
    model_->SetFilter(patterns);
    Refresh();
}

void TPTShellList::SetFileFilter(std::function<bool(const QString& name)> accepts)
{
    model_->SetFilter(std::move(accepts));
    Refresh();
}

void TPTShellList::SetFolder(const QString& folderPath)
{
    const QString folder = CleanFolder(folderPath);
    folderTime_ = folder.isEmpty() ? QDateTime() : QFileInfo(folder).lastModified();
    model_->Load(folder);
    watch_->WatchOnly(folder);
    scrollToTop();
    grid_->scrollToTop();
}

void TPTShellList::RefreshItem(const QString& fileName)
{
    model_->RefreshRow(fileName);
}

QString TPTShellList::Folder() const
{
    return model_->Folder();
}

void TPTShellList::Refresh()
{
    // Keep the selection and the scroll position; nobody is told of a selection that merely survived.
    const QString selected = SelectedFileName();
    const int scroll = verticalScrollBar()->value();
    const bool wasBlocked = selectionModel()->blockSignals(true);
    if (!model_->Folder().isEmpty())
        folderTime_ = QFileInfo(model_->Folder()).lastModified();
    model_->Load(model_->Folder());
    const int row = selected.isEmpty() ? -1 : model_->RowOf(selected);
    if (row >= 0)
        selectionModel()->setCurrentIndex(model_->index(row, 0),
                                          QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    selectionModel()->blockSignals(wasBlocked);
    verticalScrollBar()->setValue(scroll);
    viewport()->update();
}

void TPTShellList::FolderChangedOnDisk(const QString& path)
{
    if (path != model_->Folder())
        return;
    if (!QFileInfo(path).isDir()) {
        SetFolder(QString()); // the folder is gone; the tree moves on by itself
        return;
    }
    Refresh(); // a folder made again under the same name is watched again by the watch itself
}

int TPTShellList::ItemCount() const
{
    return model_->rowCount();
}

QString TPTShellList::ItemFileName(int i) const
{
    return i >= 0 && i < ItemCount() ? model_->NameOf(i) : QString();
}

QString TPTShellList::ItemCaption(int i) const
{
    return i >= 0 && i < ItemCount() ? model_->data(model_->index(i, 0), Qt::DisplayRole).toString() : QString();
}

QDateTime TPTShellList::ItemModified(int i) const
{
    return i >= 0 && i < ItemCount() ? model_->ModifiedOf(i) : QDateTime();
}

void TPTShellList::SetThumbnailView(bool on)
{
    if (on == IsThumbnailView())
        return;
    const bool hadFocus = hasFocus() || grid_->hasFocus();
    grid_->setGeometry(rect());
    grid_->setVisible(on);
    setFocusProxy(on ? grid_ : nullptr);
    const QModelIndex current = currentIndex();
    if (on) {
        grid_->raise();
        if (current.isValid())
            grid_->scrollTo(current);
    } else if (current.isValid()) {
        scrollTo(current);
    }
    if (hadFocus)
        (on ? static_cast<QWidget*>(grid_) : this)->setFocus();
}

bool TPTShellList::IsThumbnailView() const
{
    return !grid_->isHidden();
}

void TPTShellList::resizeEvent(QResizeEvent* event)
{
    QTreeView::resizeEvent(event);
    grid_->setGeometry(rect());
}

QString TPTShellList::ItemPath(int i) const
{
    return i >= 0 && i < ItemCount() ? model_->PathOf(i) : QString();
}

void TPTShellList::SetItemSelected(int i, bool selected)
{
    if (i < 0 || i >= ItemCount())
        return;
    const QModelIndex index = model_->index(i, 0);
    if (selected) {
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (IsThumbnailView())
            grid_->scrollTo(index);
        else
            scrollTo(index);
    } else {
        selectionModel()->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
}

int TPTShellList::SelCount() const
{
    return SelectedIndex() >= 0 ? 1 : 0;
}

int TPTShellList::SelectedIndex() const
{
    const QModelIndexList rows = selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

QString TPTShellList::SelectedFileName() const
{
    return ItemFileName(SelectedIndex());
}

QString TPTShellList::SelectedPath() const
{
    return ItemPath(SelectedIndex());
}

void TPTShellList::SelectionChanged(const QItemSelection& selected, const QItemSelection& deselected)
{
    QList<int> gone;
    for (const QModelIndex& i : deselected.indexes())
        if (i.column() == 0)
            gone.push_back(i.row());
    QList<int> come;
    for (const QModelIndex& i : selected.indexes())
        if (i.column() == 0)
            come.push_back(i.row());
    for (int row : gone)
        emit SelectItem(row, false);
    for (int row : come)
        emit SelectItem(row, true);
}

void TPTShellList::mousePressEvent(QMouseEvent* event)
{
    // A click on empty space clears the selection, as in a file manager's list.
    if (!indexAt(event->position().toPoint()).isValid() && event->button() == Qt::LeftButton) {
        clearSelection();
        event->accept();
        return;
    }
    QTreeView::mousePressEvent(event);
}

bool TPTShellList::IsEditing() const
{
    return state() == EditingState || static_cast<const TThumbnailGridView*>(grid_)->IsEditing();
}

bool TPTShellList::FileKey(QKeyEvent* event)
{
    if (IsEditing())
        return false;
    if (event->key() == Qt::Key_Delete && SelectedIndex() >= 0) {
        DeleteItem(SelectedIndex());
        return true;
    }
    if (event->key() == Qt::Key_F5) {
        Refresh();
        return true;
    }
    return false;
}

void TPTShellList::keyPressEvent(QKeyEvent* event)
{
    if (!FileKey(event))
        QTreeView::keyPressEvent(event);
}

bool TPTShellList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress && FileKey(static_cast<QKeyEvent*>(event)))
        return true;
    return QTreeView::eventFilter(watched, event);
}

void TPTShellList::DeleteItem(int i)
{
    const QString path = ItemPath(i);
    if (path.isEmpty())
        return;
    const auto answer = QMessageBox::question(
        this, QStringLiteral("Delete File"),
        QStringLiteral("Move \"%1\" to the trash?").arg(ItemFileName(i)));
    if (answer != QMessageBox::Yes)
        return;
    QString error;
    if (!DesktopShell::MoveToTrash(path, &error)) {
        QMessageBox::warning(this, QStringLiteral("Delete File"),
                             QStringLiteral("\"%1\" could not be moved to the trash: %2").arg(ItemFileName(i), error));
        return;
    }
    Refresh();
}

void TPTShellList::ContextMenu(QAbstractItemView* view, const QPoint& pos)
{
    const QModelIndex index = view->indexAt(pos);
    QMenu menu(this);
    if (index.isValid()) {
        const int row = index.row();
        const QString path = ItemPath(row);
        connect(menu.addAction(QStringLiteral("&Open")), &QAction::triggered, this,
                [this, row] { SetItemSelected(row, true); });
        connect(menu.addAction(QStringLiteral("Open with &Default Application")), &QAction::triggered, this,
                [path] { DesktopShell::OpenWithDefaultApplication(path); });
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Re&name")), &QAction::triggered, this,
                [this, view, row] { view->edit(model_->index(row, 0)); });
        connect(menu.addAction(QStringLiteral("Move to &Trash")), &QAction::triggered, this,
                [this, row] { DeleteItem(row); });
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Copy &Path")), &QAction::triggered, this,
                [path] { QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(path)); });
        connect(menu.addAction(QStringLiteral("Show in &File Manager")), &QAction::triggered, this,
                [path] { DesktopShell::ShowInFileManager(path); });
    } else {
        const QString folder = Folder();
        if (folder.isEmpty())
            return;
        connect(menu.addAction(QStringLiteral("&Refresh")), &QAction::triggered, this, [this] { Refresh(); });
        menu.addSeparator();
        connect(menu.addAction(QStringLiteral("Copy Folder &Path")), &QAction::triggered, this,
                [folder] { QGuiApplication::clipboard()->setText(QDir::toNativeSeparators(folder)); });
        connect(menu.addAction(QStringLiteral("Open Folder in &File Manager")), &QAction::triggered, this,
                [folder] { DesktopShell::ShowInFileManager(folder); });
        if (!folderActions_.isEmpty()) {
            menu.addSeparator();
            menu.addActions(folderActions_);
        }
    }
    menu.exec(view->viewport()->mapToGlobal(pos));
}

void TPTShellList::AddFolderAction(QAction* action)
{
    folderActions_.push_back(action);
}

// ---------------------------------------------------------------------------------------------------
// TPTShellCombo

TPTShellCombo::TPTShellCombo(QWidget* parent)
    : QComboBox(parent)
{
    setEditable(false);
}

void TPTShellCombo::SetShellTree(TPTShellTree* tree)
{
    tree_ = tree;
}

void TPTShellCombo::Navigate(const QString& folderPath)
{
    if (!tree_)
        return;
    const QString before = tree_->CurrentFolder();
    if (!tree_->SetCurrentFolder(folderPath))
        return;
    // Already there: read the folder again so the list is current when we return.
    if (tree_->CurrentFolder() == before && tree_->ShellList())
        tree_->ShellList()->Refresh();
    clear();
    addItem(QDir::toNativeSeparators(tree_->CurrentFolder()));
}
