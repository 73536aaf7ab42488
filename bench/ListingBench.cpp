// The file list of a big folder through the real window: how long the event loop waits.
//
//   tqx_listing_bench [--files N] [--runs N] [--window WxH]
//
// Makes a folder of N empty files (default 20,000) named f00000.bmp, f00001.tqx, f00002.txt, ... (a
// third of each; the window lists the .bmp and .tqx ones), then, each run:
//
//   steps     the parts of reading the folder one by one, outside the window: the names alone
//             (QDirIterator), their sizes and times, the name filters, the type names, the model's
//             sort of the listed rows, and the model's whole Load with no view on it (sorted by
//             name, then by time)
//   window    a new window (offscreen unless QT_QPA_PLATFORM says otherwise) of WxH pixels, shown
//             with the details view, then with the thumbnail view; in each, the folder opened from a
//             turn of the event loop, then a file added to it (the folder watcher has the list read
//             it again), each until the list holds the files. A repeating 1 ms timer records the
//             longest gap between its runs (the window's longest stall); the time of the list's
//             model reset (sort included) is taken from the model's signals, and the longest events
//             the loop delivered meanwhile are printed by receiver and event type (the navigating
//             call, the views' delayed layout, paints).
//
// It prints every run, then the fastest of each figure over all runs, one line each
// ("longest_stall_details_open_ms X" and so on).

#include <QApplication>
#include <QCoreApplication>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <map>
#include <string>

#include "DesktopShell.h"
#include "LoopProbe.h"
#include "ShellControls.h"
#include "ShellListModel.h"
#include "uMain.h"

namespace {

struct Options {
    int files = 20000;
    int runs = 3;
    QSize window{1280, 960};
};

[[noreturn]] void Usage()
{
    std::fprintf(stderr, "usage: tqx_listing_bench [--files N] [--runs N] [--window WxH]\n");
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
        if (a == QLatin1String("--files"))
            o.files = std::max(3, value().toInt());
        else if (a == QLatin1String("--runs"))
            o.runs = std::max(1, value().toInt());
        else if (a == QLatin1String("--window")) {
            const QStringList wh = value().split(QLatin1Char('x'));
            if (wh.size() != 2)
                Usage();
            o.window = QSize(wh[0].toInt(), wh[1].toInt());
        } else
            Usage();
    }
    return o;
}

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "tqx_listing_bench: %s\n", what);
    std::exit(1);
}

double Ms(const QElapsedTimer& clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
}

// The fastest of each named figure over the runs, in the order first seen.
class Best {
public:
    void Add(const std::string& name, double ms)
    {
        if (!best_.count(name))
            order_.push_back(name);
        auto [it, fresh] = best_.emplace(name, ms);
        if (!fresh)
            it->second = std::min(it->second, ms);
        std::printf("  %-34s %8.1f ms\n", name.c_str(), ms);
    }
    void Print() const
    {
        for (const std::string& name : order_)
            std::printf("%s_ms %.1f\n", name.c_str(), best_.at(name));
    }

private:
    std::vector<std::string> order_;
    std::map<std::string, double> best_;
};

// Runs the event loop until `done` holds (checked every millisecond), for at most a minute.
void WaitFor(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > 60000)
            Fail("the list did not get the folder's files within a minute");
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
}

void Settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

const QStringList kFilter{QStringLiteral("*.tqx"), QStringLiteral("*.bmp")};

// The steps of reading the folder, each on its own.
void Steps(const QString& folder, int listed, Best& best)
{
    QElapsedTimer clock;
    QStringList names;
    clock.start();
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden); it.hasNext();) {
        it.next();
        names.push_back(it.fileName());
    }
    best.Add("step_names", Ms(clock));

    qint64 sum = 0;
    clock.start();
    for (QDirIterator it(folder, QDir::Files | QDir::Hidden); it.hasNext();) {
        it.next();
        const QFileInfo info = it.fileInfo();
        sum += info.size() + info.lastModified().toMSecsSinceEpoch();
    }
    best.Add("step_names_sizes_times", Ms(clock));
    if (sum == 42)
        std::printf("(%lld)\n", sum); // keeps the reads

    TShellListModel model;
    model.SetFilter(kFilter);
    QStringList kept;
    clock.start();
    for (const QString& name : names)
        if (model.Matches(name))
            kept.push_back(name);
    best.Add("step_filter", Ms(clock));
    if (kept.size() != listed)
        Fail("the filter kept another number of files than expected");

    qsizetype length = 0;
    clock.start();
    for (const QString& name : kept)
        length += DesktopShell::FileTypeName(name).size();
    best.Add("step_type_names", Ms(clock));
    if (length == 0)
        Fail("no type names");

    clock.start();
    model.Load(folder);
    best.Add("step_model_load", Ms(clock));
    if (model.rowCount() != listed)
        Fail("the model listed another number of files than expected");
    clock.start();
    model.sort(TShellListModel::ColName, Qt::DescendingOrder); // the rows reversed: a real reorder
    best.Add("step_model_sort_by_name", Ms(clock));
    clock.start();
    model.sort(TShellListModel::ColType, Qt::AscendingOrder);
    best.Add("step_model_sort_by_type", Ms(clock));
    // Sorted by time, the folder's reading needs every file's time.
    model.sort(TShellListModel::ColModified, Qt::AscendingOrder);
    clock.start();
    model.Load(folder);
    best.Add("step_model_load_by_time", Ms(clock));
}

// Times the model's reset: from its start to the views having taken it (the sort is inside).
class ResetClock : public QObject {
public:
    explicit ResetClock(QAbstractItemModel* model)
    {
        connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] { clock_.start(); });
        connect(model, &QAbstractItemModel::modelReset, this, [this] { resetMs_ = std::max(resetMs_, Ms(clock_)); });
    }
    double ResetMs() const { return resetMs_; }

private:
    QElapsedTimer clock_;
    double resetMs_ = 0;
};

// The application, timing each event the event loop delivers (not those sent while one is handled)
// while Record() is on, so that a stall can be put down to the event that made it: the call that
// navigates, the views' delayed layout (a timer event), a paint.
class TimedApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        if (!recording_ || depth_ > 0)
            return QApplication::notify(receiver, event);
        ++depth_;
        QElapsedTimer clock;
        clock.start();
        const int type = int(event->type()); // the event may be gone after its delivery
        const QString what = QString::fromLatin1(receiver->metaObject()->className()) + QLatin1Char('/') +
                             (receiver->objectName().isEmpty() ? QString() : receiver->objectName() + QLatin1Char('/')) +
                             QString::fromLatin1(QMetaEnum::fromType<QEvent::Type>().valueToKey(type));
        bool result = false;
        try {
            result = QApplication::notify(receiver, event);
        } catch (...) {
            --depth_;
            throw;
        }
        --depth_;
        const double ms = Ms(clock);
        if (ms >= 1.0) {
            double& longest = longest_[what.toStdString()];
            longest = std::max(longest, ms);
        }
        return result;
    }

    void Record(bool on)
    {
        recording_ = on;
        if (on)
            longest_.clear();
    }
    // Each receiver's class (and name) and event type that took 1 ms or more, with its longest time.
    const std::map<std::string, double>& Longest() const { return longest_; }

private:
    bool recording_ = false;
    int depth_ = 0;
    std::map<std::string, double> longest_;
};

void PrintEvents(const TimedApplication& app)
{
    std::vector<std::pair<double, std::string>> events;
    for (const auto& [what, ms] : app.Longest())
        events.emplace_back(ms, what);
    std::sort(events.rbegin(), events.rend());
    for (size_t i = 0; i < events.size() && i < 5; ++i)
        std::printf("      event %-40s %8.1f ms\n", events[i].second.c_str(), events[i].first);
}

void Window(TimedApplication& app, const Options& o, const QString& folder, const QString& empty, int listed,
            bool thumbnails, Best& best)
{
    const std::string view = thumbnails ? "thumbnails" : "details";
    TfrmMain window({});
    window.Chrome().PTShellCombo1->Navigate(empty);
    window.ShowThumbnailView(thumbnails);
    window.resize(o.window);
    window.Splitter1->setSizes({o.window.height() / 6, o.window.height()});
    window.show();
    Settle(200);
    TPTShellList& list = *window.Chrome().PTShellList1;

    {
        ResetClock reset(list.model());
        app.Record(true);
        LoopProbe probe(1);
        QElapsedTimer clock;
        QTimer::singleShot(0, &window, [&] {
            clock.start();
            window.Chrome().PTShellCombo1->Navigate(folder);
            best.Add("navigate_call_" + view, Ms(clock));
        });
        WaitFor([&] { return list.ItemCount() == listed; });
        Settle(100);
        app.Record(false);
        best.Add("model_reset_" + view + "_open", reset.ResetMs());
        best.Add("longest_stall_" + view + "_open", probe.LongestMs());
        PrintEvents(app);
    }

    const QString added = folder + QStringLiteral("/added.tqx");
    {
        ResetClock reset(list.model());
        app.Record(true);
        LoopProbe probe(1);
        QFile file(added);
        if (!file.open(QIODevice::WriteOnly))
            Fail("cannot add a file to the folder");
        file.close();
        WaitFor([&] { return list.ItemCount() == listed + 1; });
        Settle(100);
        app.Record(false);
        best.Add("model_reset_" + view + "_file_added", reset.ResetMs());
        best.Add("longest_stall_" + view + "_file_added", probe.LongestMs());
        PrintEvents(app);
    }
    QFile::remove(added);
    WaitFor([&] { return list.ItemCount() == listed; });
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const Options o = ParseOptions(QCoreApplication::arguments());

    QTemporaryDir top;
    if (!top.isValid())
        Fail("no temporary folder");
    qputenv("XDG_CACHE_HOME", QFile::encodeName(top.filePath(QStringLiteral("cache"))));
    const QString folder = top.filePath(QStringLiteral("big"));
    const QString empty = top.filePath(QStringLiteral("empty"));
    if (!QDir().mkpath(folder) || !QDir().mkpath(empty))
        Fail("cannot make the folders");
    int listed = 0;
    for (int i = 0; i < o.files; ++i) {
        const char* ext = i % 3 == 0 ? "bmp" : i % 3 == 1 ? "tqx" : "txt";
        QFile file(folder + QStringLiteral("/f%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(QLatin1String(ext)));
        if (!file.open(QIODevice::WriteOnly))
            Fail("cannot make the folder's files");
        listed += i % 3 != 2;
    }
    std::printf("%d files, %d of them listed\n", o.files, listed);

    Best best;
    for (int run = 0; run < o.runs; ++run) {
        std::printf("run %d:\n", run + 1);
        Steps(folder, listed, best);
        Window(app, o, folder, empty, listed, false, best);
        Window(app, o, folder, empty, listed, true, best);
    }
    best.Print();
    return 0;
}
