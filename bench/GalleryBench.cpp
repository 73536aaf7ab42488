// The thumbnail view of a folder through the real window, with a cold thumbnail cache.
//
//   tqx_gallery_bench FOLDER [--runs N] [--size N] [--window WxH]
//
// Each run makes a new window (offscreen unless QT_QPA_PLATFORM says otherwise) of WxH pixels
// (default 1280x960) with the thumbnail view on and the file list taking most of its height,
// points $XDG_CACHE_HOME at a new empty folder (the freedesktop thumbnail cache starts cold), and
// opens FOLDER. From the moment the folder is opened it times
//   listed            until the file list holds the folder's files
//   first screenful   until every cell of the grid in view holds its thumbnail and the grid has
//                     painted them
//   whole folder      until every file of the folder has had its thumbnail made (and written to the
//                     thumbnail cache), with the view left where it was
// and prints them for every run, then the fastest of each of the last two over all runs, one
// line each:
//   screenful_cells N / first_screenful_ms X / whole_folder_ms X / threads N
// which bench/thumbnail-compare reads.

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListView>
#include <QSet>
#include <QSplitter>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "ShellControls.h"
#include "ThumbnailMaker.h"
#include "uMain.h"

namespace {

struct Options {
    QString folder;
    int runs = 5;
    int size = 128;
    QSize window{1280, 960};
};

struct Figures {
    int cells = 0;
    double listedMs = 0; // the folder read into the list
    double firstMs = 0;
    double wholeMs = 0;
    int files = 0;
    int threads = 0;
};

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: tqx_gallery_bench FOLDER [--runs N] [--size N] [--window WxH]\n");
    std::exit(2);
}

Options ParseOptions(const QStringList& args)
{
    Options o;
    for (int i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        auto value = [&] {
            if (i + 1 >= args.size())
                Usage();
            return args[++i];
        };
        if (a == QLatin1String("--runs"))
            o.runs = std::max(1, value().toInt());
        else if (a == QLatin1String("--size"))
            o.size = value().toInt();
        else if (a == QLatin1String("--window")) {
            const QStringList wh = value().split(QLatin1Char('x'));
            if (wh.size() != 2)
                Usage();
            o.window = QSize(wh[0].toInt(), wh[1].toInt());
        } else if (o.folder.isEmpty() && !a.startsWith(QLatin1String("--")))
            o.folder = a;
        else
            Usage();
    }
    if (o.folder.isEmpty())
        Usage();
    return o;
}

// The rows of the grid whose cells are in view (all of them, as the rows are laid out in order).
QList<int> RowsInView(QListView& grid, int count)
{
    QList<int> rows;
    const QRect view = grid.viewport()->rect();
    for (int row = 0; row < count; ++row) {
        const QRect cell = grid.visualRect(grid.model()->index(row, 0));
        if (cell.top() > view.bottom())
            break;
        if (cell.intersects(view))
            rows.push_back(row);
    }
    return rows;
}

Figures OneRun(const Options& o, const QString& empty)
{
    QTemporaryDir cache;
    if (!cache.isValid()) {
        std::fprintf(stderr, "tqx_gallery_bench: no temporary folder for the thumbnail cache\n");
        std::exit(1);
    }
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cache.path()));

    TfrmMain window({});
    window.Chrome().PTShellCombo1->Navigate(empty);
    window.ShowThumbnailView(true);
    window.Chrome().SetThumbnailSize(o.size);
    window.resize(o.window);
    window.Splitter1->setSizes({o.window.height() / 6, o.window.height()});
    window.show();
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);

    TThumbnailMaker& maker = *window.Chrome().Thumbnails;
    QListView& grid = *window.Chrome().PTShellList1->ThumbnailGrid();
    TPTShellList& list = *window.Chrome().PTShellList1;
    QSet<QString> made;
    QList<int> inView;
    Figures f;
    QElapsedTimer clock;
    QEventLoop loop;
    auto allInView = [&] {
        return std::all_of(inView.begin(), inView.end(),
                           [&](int row) { return made.contains(list.ItemPath(row)); });
    };
    auto check = [&] {
        if (f.firstMs == 0 && allInView()) {
            grid.viewport()->repaint(); // the cells on screen, painted
            f.firstMs = double(clock.nsecsElapsed()) / 1e6;
        }
        if (f.firstMs != 0 && made.size() >= list.ItemCount()) {
            f.wholeMs = double(clock.nsecsElapsed()) / 1e6;
            loop.quit();
        }
    };
    QObject::connect(&maker, &TThumbnailMaker::Ready, &loop, [&](const QString& path) {
        made.insert(path);
        check();
    });
    QTimer guard; // a run that never ends is a fault, not a figure
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [] {
        std::fprintf(stderr, "tqx_gallery_bench: the thumbnails were not all made within 10 minutes\n");
        std::exit(1);
    });
    guard.start(600000);

    clock.start();
    window.Chrome().PTShellCombo1->Navigate(o.folder);
    f.listedMs = double(clock.nsecsElapsed()) / 1e6;
    inView = RowsInView(grid, list.ItemCount());
    f.cells = int(inView.size());
    f.files = list.ItemCount();
    f.threads = maker.ThreadCount();
    if (f.files == 0) {
        std::fprintf(stderr, "tqx_gallery_bench: no textures in %s\n", qPrintable(o.folder));
        std::exit(1);
    }
    QTimer::singleShot(0, &loop, check);
    loop.exec();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = ParseOptions(QCoreApplication::arguments());
    QTemporaryDir empty;

    double bestFirst = std::numeric_limits<double>::max();
    double bestWhole = std::numeric_limits<double>::max();
    int cells = 0;
    int threads = 0;
    for (int run = 0; run < o.runs; ++run) {
        const Figures f = OneRun(o, empty.path());
        std::printf("run %d: %d files (listed in %.1f ms), %d cells in view, first screenful %.1f ms, whole folder "
                    "%.1f ms\n",
                    run + 1, f.files, f.listedMs, f.cells, f.firstMs, f.wholeMs);
        bestFirst = std::min(bestFirst, f.firstMs);
        bestWhole = std::min(bestWhole, f.wholeMs);
        cells = f.cells;
        threads = f.threads;
    }
    std::printf("screenful_cells %d\nfirst_screenful_ms %.1f\nwhole_folder_ms %.1f\nthreads %d\n", cells, bestFirst,
                bestWhole, threads);
    return 0;
}
