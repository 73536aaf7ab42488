// The folder tree sent to a folder whose first watch is slow to add: how long the event loop waits.
//
//   tqx_tree_watch_bench [--names N]
//
// Adding the first inotify watch on a folder makes the kernel walk every name it has cached under
// that folder, also names of files long deleted. The benchmark makes three such folders beside
// itself (under the build tree), each by creating and deleting N empty files (default 200,000), so
// that the kernel keeps their names, and then:
//
//   inotify_add_watch   one watch added on the first folder by a plain call, timed: that the cost
//                       shows on this machine
//   qt_watcher          the event loop's longest wait while a QFileSystemWatcher on the window's
//                       thread adds the second folder (what Qt's file-system model did as it listed
//                       a folder)
//   tree                the longest wait while a shown TPTShellTree is sent to the third folder with
//                       SetCurrentFolder, until its watch there is in place
//
// and prints each figure and the ratio of the two waits. The goal: the tree's wait at most 50 ms.

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileSystemWatcher>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

#include "FolderTreeModel.h"
#include "LoopProbe.h"
#include "ShellControls.h"

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "tqx_tree_watch_bench: %s\n", what);
    std::exit(1);
}

// A folder holding nothing, whose N names the kernel still has cached.
void MakeCachedFolder(const QString& folder, int names)
{
    if (!QDir().mkpath(folder))
        Fail("cannot make the folder");
    const QByteArray base = QFile::encodeName(folder) + "/f";
    for (int i = 0; i < names; ++i) {
        const QByteArray name = base + QByteArray::number(i);
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
        if (fd < 0)
            Fail("cannot make a file");
        ::close(fd);
        ::unlink(name.constData());
    }
}

// Runs the event loop until `done` holds, then 50 ms more, for at most a minute.
void RunUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            Fail("the watch was not in place within a minute");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    const qint64 end = clock.elapsed() + 50;
    while (clock.elapsed() < end)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    int names = 200000;
    const QStringList args = QCoreApplication::arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--names") && i + 1 < args.size())
            names = std::max(1, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: tqx_tree_watch_bench [--names N]\n");
            return 2;
        }
    }

    QTemporaryDir top(QCoreApplication::applicationDirPath() + QStringLiteral("/tree-watch-XXXXXX"));
    if (!top.isValid())
        Fail("cannot make a folder beside the program");
    const QString probe = top.filePath(QStringLiteral("probe"));
    const QString qtFolder = top.filePath(QStringLiteral("qt"));
    const QString treeFolder = QDir(top.filePath(QStringLiteral("tree"))).absolutePath();
    QElapsedTimer clock;
    clock.start();
    for (const QString& folder : {probe, qtFolder, treeFolder})
        MakeCachedFolder(folder, names);
    std::printf("cached_names %d (3 folders made in %.1f s)\n", names, double(clock.elapsed()) / 1000);

    {
        const int fd = ::inotify_init1(IN_CLOEXEC);
        if (fd < 0)
            Fail("no inotify");
        clock.restart();
        const int wd = ::inotify_add_watch(fd, QFile::encodeName(probe).constData(), IN_CREATE | IN_DELETE);
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        ::close(fd);
        if (wd < 0)
            Fail("inotify_add_watch failed");
        std::printf("inotify_add_watch_ms %.1f\n", ms);
        if (ms < 1)
            std::printf("note: this kernel adds the watch without a walk of the cached names (newer kernels\n"
                        "      mark them lazily); the waits below do not show that cost here\n");
    }

    double qtWait = 0;
    {
        QFileSystemWatcher watcher;
        bool added = false;
        LoopProbe loop(1);
        QTimer::singleShot(0, &watcher, [&] { added = watcher.addPath(qtFolder); });
        RunUntil([&] { return added; });
        qtWait = loop.LongestMs();
        std::printf("qt_watcher_longest_wait_ms %.1f\n", qtWait);
    }

    double treeWait = 0;
    {
        TPTShellTree tree;
        tree.resize(300, 600);
        tree.show();
        tree.ShowFolders(); // as the window does after its first paint
        RunUntil([] { return true; }); // shown, "/" read
        bool watching = false;
        QObject::connect(static_cast<TFolderTreeModel*>(tree.model()), &TFolderTreeModel::Watching, &tree,
                         [&](const QString& folder) { watching = watching || folder == treeFolder; });
        LoopProbe loop(1);
        QTimer::singleShot(0, &tree, [&] {
            if (!tree.SetCurrentFolder(treeFolder) || tree.CurrentFolder() != treeFolder)
                Fail("the tree did not go to the folder");
        });
        RunUntil([&] { return watching; });
        treeWait = loop.LongestMs();
        std::printf("tree_longest_wait_ms %.1f\n", treeWait);
    }

    std::printf("ratio_qt_watcher_to_tree %.1f\n", treeWait > 0 ? qtWait / treeWait : 0.0);
    std::printf("goal (tree at most 50 ms): %s\n", treeWait <= 50 ? "met" : "missed");
    return 0;
}
