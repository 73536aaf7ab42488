// The folder tree's model on temporary folders: what it lists and in which order, its lazy reading,
// the path lookup, changes on disk through its watch, and the thread the watches are added on.

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <atomic>
#include <cstdint>
#include <dlfcn.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include "FolderTreeModel.h"
#include "FsPath.h"
#include "ShellControls.h"

// Every inotify watch the process adds is counted here, by the thread that adds it: Qt's watcher
// calls the C library's function, which this definition stands in front of (the test exports it).
namespace {
const pthread_t g_mainThread = pthread_self(); // static initialisation runs on the main thread
std::atomic<int> g_watchesOnMain{0};
std::atomic<int> g_watchesElsewhere{0};
} // namespace

extern "C" int inotify_add_watch(int fd, const char* name, uint32_t mask)
{
    using Real = int (*)(int, const char*, uint32_t);
    static const Real real = reinterpret_cast<Real>(::dlsym(RTLD_NEXT, "inotify_add_watch"));
    (pthread_equal(pthread_self(), g_mainThread) ? g_watchesOnMain : g_watchesElsewhere).fetch_add(1);
    return real(fd, name, mask);
}

namespace {

QStringList Names(const QAbstractItemModel& model, const QModelIndex& parent)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(parent); ++row)
        names << model.index(row, 0, parent).data().toString();
    return names;
}

QModelIndex Child(const QAbstractItemModel& model, const QModelIndex& parent, const QString& name)
{
    for (int row = 0; row < model.rowCount(parent); ++row)
        if (model.index(row, 0, parent).data().toString() == name)
            return model.index(row, 0, parent);
    return {};
}

bool MakeFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

class FolderTreeModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The collator's order: numbers by their value (the C locale's collation has no such mode).
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    void readsOnlyWhatIsNeeded()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("a/b/c/d")) && QDir().mkpath(dir.filePath("a/x")));
        QVERIFY(MakeFile(dir.filePath("a/file")));
        TFolderTreeModel model;
        QCOMPARE(model.rowCount(), 1);
        const QModelIndex root = model.index(0, 0);
        QCOMPARE(root.data().toString(), QString("/"));
        QCOMPARE(model.filePath(root), QString("/"));
        QVERIFY(model.canFetchMore(root) && model.hasChildren(root));
        QCOMPARE(model.rowCount(root), 0); // nothing read yet

        const QString c = QDir(dir.filePath("a/b/c")).absolutePath();
        const QModelIndex ci = model.index(c);
        QVERIFY(ci.isValid());
        QCOMPARE(model.filePath(ci), c);
        QCOMPARE(ci.data().toString(), QString("c"));
        QCOMPARE(model.filePath(ci.parent()), QDir(dir.filePath("a/b")).absolutePath());
        QVERIFY(!model.canFetchMore(root));
        QCOMPARE(Names(model, ci.parent().parent()), QStringList({"b", "x"})); // "a" read: the file left out
        // The folder itself is read only when asked for.
        QVERIFY(model.canFetchMore(ci) && model.hasChildren(ci));
        QCOMPARE(model.rowCount(ci), 0);
        model.fetchMore(ci);
        QCOMPARE(Names(model, ci), QStringList({"d"}));
        // A leaf folder, once read, has none.
        const QModelIndex x = model.index(dir.filePath("a/x"));
        model.fetchMore(x);
        QVERIFY(!model.hasChildren(x) && !model.canFetchMore(x));
        // The same folder by another spelling of its path, or made after its parent was read.
        QCOMPARE(model.index(dir.filePath("a/b/../b/c/")), ci);
        QVERIFY(QDir().mkpath(dir.filePath("a/late/deeper")));
        const QModelIndex late = model.index(dir.filePath("a/late/deeper"));
        QVERIFY(late.isValid());
        QCOMPARE(Names(model, late.parent().parent()), QStringList({"b", "late", "x"}));

        for (const QString& missing : {dir.filePath("a/none"), dir.filePath("a/file"), dir.filePath("a/file/y"),
                                       dir.filePath("a/none/deeper"), QString(), QString("relative/a")})
            QVERIFY2(!model.index(missing).isValid(), qPrintable(missing));
    }

    void listsHiddenFoldersAndLinksInNameOrder()
    {
        QTemporaryDir dir;
        for (const char* name : {"B", "a10", "a2", ".hidden", "target"})
            QVERIFY(QDir(dir.path()).mkdir(name));
        QVERIFY(MakeFile(dir.filePath("file")));
        QVERIFY(QFile::link(dir.filePath("target"), dir.filePath("link")));
        QVERIFY(QFile::link(dir.filePath("file"), dir.filePath("filelink")));
        QVERIFY(QFile::link(dir.filePath("nothing"), dir.filePath("dangling")));
        TFolderTreeModel model;
        const QModelIndex folder = model.index(dir.path());
        QVERIFY(folder.isValid());
        model.fetchMore(folder);
        QCOMPARE(Names(model, folder), QStringList({".hidden", "a2", "a10", "B", "link", "target"}));
        // A folder through the link is listed under the link's path.
        const QModelIndex inLink = model.index(dir.filePath("link"));
        QCOMPARE(model.filePath(inLink), QDir(dir.filePath("link")).absolutePath());
    }

    void nameThatIsNotUtf8KeepsItsBytes()
    {
        QTemporaryDir dir;
        const QByteArray bytes = QFile::encodeName(dir.path()) + "/caf\xe9";
        QVERIFY(::mkdir(bytes.constData(), 0700) == 0);
        TFolderTreeModel model;
        const QModelIndex folder = model.index(dir.path());
        model.fetchMore(folder);
        QCOMPARE(model.rowCount(folder), 1);
        const QModelIndex item = model.index(0, 0, folder);
        QCOMPARE(item.data().toString(), QString("caf") + QChar(QChar::ReplacementCharacter));
        QCOMPARE(EncodeName(model.filePath(item)), bytes);
        QCOMPARE(model.index(model.filePath(item)), item);
        QVERIFY(::rmdir(bytes.constData()) == 0); // Qt's own removal would not find it
    }

    // Folders made and removed on disk reach the rows through the watch, one by one: an index kept
    // elsewhere in the folder, a view's current one, stays where it was.
    void followsChangesOnDisk()
    {
        QTemporaryDir dir;
        for (const char* name : {"keep/inner", "old", "zz"})
            QVERIFY(QDir().mkpath(dir.filePath(name)));
        TFolderTreeModel model;
        QSignalSpy watching(&model, &TFolderTreeModel::Watching);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QTreeView view;
        view.setModel(&model);
        const QModelIndex folder = model.index(dir.path());
        model.fetchMore(folder);
        const QPersistentModelIndex inner(model.index(dir.filePath("keep/inner")));
        QVERIFY(inner.isValid());
        view.setCurrentIndex(inner);
        const QString innerPath = model.filePath(inner);
        QTRY_VERIFY_WITH_TIMEOUT(watching.contains(QVariantList{model.filePath(folder)}), 10000);

        QVERIFY(QDir(dir.path()).mkdir("new"));
        QTRY_COMPARE_WITH_TIMEOUT(Names(model, folder), QStringList({"keep", "new", "old", "zz"}), 10000);
        QVERIFY(QDir(dir.path()).rmdir("old"));
        QTRY_COMPARE_WITH_TIMEOUT(Names(model, folder), QStringList({"keep", "new", "zz"}), 10000);
        QVERIFY(MakeFile(dir.filePath("a file"))); // a change, but no folder
        QVERIFY(QDir(dir.path()).mkdir("aa"));
        QTRY_COMPARE_WITH_TIMEOUT(Names(model, folder), QStringList({"aa", "keep", "new", "zz"}), 10000);

        QCOMPARE(resets.count(), 0);
        QVERIFY(inner.isValid());
        QCOMPARE(model.filePath(inner), innerPath);
        QCOMPARE(view.currentIndex(), QModelIndex(inner));
        QCOMPARE(Child(model, folder, "keep"), inner.parent());
    }

    void treeMovesUpWhenItsFolderIsRemoved()
    {
        QTemporaryDir dir;
        const QString gone = QDir(dir.filePath("up/gone")).absolutePath();
        QVERIFY(QDir().mkpath(gone + "/below"));
        TPTShellTree tree;
        tree.show();
        QVERIFY(tree.SetCurrentFolder(gone));
        QCOMPARE(tree.CurrentFolder(), gone);
        QSignalSpy changes(&tree, &TPTShellTree::Change);
        QVERIFY(QDir(gone).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(tree.CurrentFolder(), QDir(dir.filePath("up")).absolutePath(), 10000);
        QCOMPARE(changes.count(), 1);
        QCOMPARE(static_cast<TFolderTreeModel*>(tree.model())->filePath(tree.currentIndex()), tree.CurrentFolder());
    }

    // The kernel's work for a new watch can take long: the model's watches, and the tree's, are added
    // off this thread.
    void watchesAreNeverAddedOnTheWindowsThread()
    {
        QTemporaryDir dir;
        QVERIFY(QDir().mkpath(dir.filePath("a/b")));
        const int before = g_watchesElsewhere.load();
        {
            TFolderTreeModel model;
            QSignalSpy watching(&model, &TFolderTreeModel::Watching);
            model.fetchMore(model.index(dir.filePath("a/b")));
            QTRY_VERIFY_WITH_TIMEOUT(watching.contains(QVariantList{QDir(dir.filePath("a/b")).absolutePath()}), 10000);
        }
        const int afterModel = g_watchesElsewhere.load();
        QVERIFY(afterModel >= before + 4); // "/" down to a/b
        {
            TPTShellTree tree;
            tree.show();
            QVERIFY(!tree.model()); // no folder is read until the tree is sent to one or told to show them
            tree.ShowFolders();
            QSignalSpy watching(static_cast<TFolderTreeModel*>(tree.model()), &TFolderTreeModel::Watching);
            QVERIFY(tree.SetCurrentFolder(dir.filePath("a")));
            QTRY_VERIFY_WITH_TIMEOUT(watching.contains(QVariantList{QDir(dir.filePath("a")).absolutePath()}), 10000);
        }
        QVERIFY(g_watchesElsewhere.load() >= afterModel + 3);
        QCOMPARE(g_watchesOnMain.load(), 0);
    }
};

QTEST_MAIN(FolderTreeModelTest)
#include "FolderTreeModelTest.moc"
