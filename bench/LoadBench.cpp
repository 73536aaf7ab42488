// The viewer's picture load against Qt's own image reader.
//
//   tqx_load_bench [--tqx_size=N] [Google Benchmark flags]
//
// An N x N texture of random 5-6-5-0 words (default 4096) and the same picture as a 24-bit BMP are
// written to a temporary folder, then, with both files in the page cache:
//   load/tqx/new-picture     the viewer's texture loader (LoadTexturePicture) into a new picture each
//                            time: read and check the file, take the picture's memory (NewPicture,
//                            huge pages offered from 2 MiB on) and convert the pixels into its rows
//   load/tqx/new-picture-huge-pages
//                            by hand: a plain QImage in BGR888 whose memory is offered to the kernel
//                            for huge pages (madvise) before the reader writes it
//   load/tqx/reused-picture  the loader into one picture kept from run to run (no new memory, so no
//                            page faults)
//   load/qt-bmp              QImage::load of the BMP
//   load/bmp                 the viewer's BMP loader (LoadBitmapPicture, our own reader) of the same
//                            BMP (goal: at most 0.1x Qt's)
//   load/viewer/same-size    the viewer's own TfrmMain::LoadTexture on a shown window (offscreen),
//                            the same texture again and again: what a click on a texture of the
//                            shown picture's size costs, the picture's memory reused
//   load/viewer/new-size     the same, alternating with a texture one row shorter, so that every
//                            load takes new picture memory
// and after the table the ratio of each texture load to Qt's BMP load (goal: at most 0.25), and the
// time the viewer's status panel showed for its last load beside the measured mean.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include "ViewerWidgets.h"
#include "uMain.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BmpWriter.h"
#include "FsPath.h"
#include "PictureLoad.h"
#include "PixelConvert.h"
#include "TextureReader.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace fs = std::filesystem;

namespace {

struct Files {
    fs::path folder, texture, shorter, bitmap;
};

void WriteTexture(const fs::path& path, int width, int height, const std::vector<std::uint16_t>& words)
{
    std::ofstream out(path, std::ios::binary);
    const std::int32_t head[7] = {1, width, height, 5, 6, 5, 0};
    out.write(reinterpret_cast<const char*>(head), sizeof head);
    out.write(reinterpret_cast<const char*>(words.data()), std::streamsize(std::size_t(width) * std::size_t(height) * 2));
}

Files MakeFiles(int side)
{
    Files f;
    f.folder = fs::temp_directory_path() / ("tqx-load-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(f.folder);
    f.texture = f.folder / "picture.tqx";
    f.shorter = f.folder / "shorter.tqx";
    f.bitmap = f.folder / "picture.bmp";

    std::vector<std::uint16_t> words(std::size_t(side) * side);
    std::mt19937 rng(7);
    for (auto& w : words)
        w = static_cast<std::uint16_t>(rng());
    WriteTexture(f.texture, side, side, words);
    WriteTexture(f.shorter, side, std::max(1, side - 1), words);
    std::vector<std::uint8_t> bgr(words.size() * 3);
    const tqx::PixelConverter conv({5, 6, 5, 0});
    conv.ConvertRow(words.data(), words.size(), bgr.data());
    tqx::WriteBmp24(f.bitmap, side, side, bgr.data(), std::ptrdiff_t(side) * 3);
    return f;
}

Files* gFiles = nullptr;

void LoadNew(benchmark::State& state)
{
    const QString path = FromFsPath(gFiles->texture);
    for (auto _ : state) {
        QImage picture;
        LoadTexturePicture(path, picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

// Offers the whole 2 MiB pages inside the picture's memory to the kernel for huge pages, before
// anything touches them.
void AskForHugePages(QImage& picture)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    const auto begin = reinterpret_cast<std::uintptr_t>(picture.bits());
    const std::uintptr_t huge = 2u << 20;
    const std::uintptr_t first = (begin + huge - 1) & ~(huge - 1);
    const std::uintptr_t end = (begin + std::uintptr_t(picture.sizeInBytes())) & ~(huge - 1);
    if (end > first)
        ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
    (void)picture;
#endif
}

void LoadNewHuge(benchmark::State& state)
{
    for (auto _ : state) {
        tqx::TextureReader reader(gFiles->texture);
        QImage picture(reader.Width(), reader.Height(), QImage::Format_BGR888);
        AskForHugePages(picture);
        reader.ReadRows(0, reader.Height(), picture.bits(), picture.bytesPerLine());
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void LoadReused(benchmark::State& state)
{
    const QString path = FromFsPath(gFiles->texture);
    QImage picture;
    for (auto _ : state) {
        LoadTexturePicture(path, picture);
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void LoadQtBmp(benchmark::State& state)
{
    const QString path = FromFsPath(gFiles->bitmap);
    for (auto _ : state) {
        QImage picture;
        if (!picture.load(path, "BMP")) {
            state.SkipWithError("Qt could not read the BMP");
            return;
        }
        benchmark::DoNotOptimize(picture.constBits());
    }
}

void LoadOwnBmp(benchmark::State& state)
{
    const QString path = FromFsPath(gFiles->bitmap);
    for (auto _ : state) {
        const TBitmapLoad load = LoadBitmapPicture(path);
        benchmark::DoNotOptimize(load.Picture.constBits());
    }
}

TfrmMain* gWindow = nullptr;
// The seconds status panel 3 showed, summed over the loads of the last viewer run.
double gPanelSeconds = 0;
std::int64_t gPanelLoads = 0;

void LoadViewer(benchmark::State& state, bool alternate)
{
    const QString texture = FromFsPath(gFiles->texture);
    const QString shorter = FromFsPath(gFiles->shorter);
    gWindow->LoadTexture(texture);
    bool odd = false;
    gPanelSeconds = 0;
    gPanelLoads = 0;
    for (auto _ : state) {
        odd = alternate && !odd;
        gWindow->LoadTexture(odd ? shorter : texture);
        if (gWindow->Picture().isNull()) {
            const std::string message = gWindow->PanelText(3).toStdString();
            state.SkipWithError(message.c_str());
            return;
        }
        state.PauseTiming();
        QString panel = gWindow->PanelText(3);
        panel.chop(2); // " s"
        gPanelSeconds += QLocale().toDouble(panel);
        ++gPanelLoads;
        state.ResumeTiming();
    }
}

void LoadViewerSameSize(benchmark::State& state)
{
    LoadViewer(state, false);
}

void LoadViewerNewSize(benchmark::State& state)
{
    LoadViewer(state, true);
}

class TimeReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs)
            if (!run.error_occurred && run.iterations > 0 && run.run_type == Run::RT_Iteration)
                times[run.run_name.function_name] = run.real_accumulated_time / double(run.iterations);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    // The viewer's window is shown on the offscreen platform unless a display is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    int side = 4096;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--tqx_size=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            side = std::max(1, std::atoi(argv[i] + std::strlen(flag)));
        else
            args.push_back(argv[i]);
    }
    int count = int(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    Files files = MakeFiles(side);
    gFiles = &files;
    benchmark::RegisterBenchmark("load/tqx/new-picture", LoadNew)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/tqx/new-picture-huge-pages", LoadNewHuge)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/tqx/reused-picture", LoadReused)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/qt-bmp", LoadQtBmp)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/bmp", LoadOwnBmp)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/viewer/same-size", LoadViewerSameSize)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("load/viewer/new-size", LoadViewerNewSize)->UseRealTime()->Unit(benchmark::kMillisecond);
    TfrmMain window({});
    window.show();
    QApplication::processEvents();
    gWindow = &window;
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const double qt = reporter.times["load/qt-bmp"];
    std::printf("\nRatios, %d x %d:\n", side, side);
    for (const char* name : {"load/tqx/new-picture", "load/tqx/new-picture-huge-pages", "load/tqx/reused-picture",
                             "load/viewer/same-size", "load/viewer/new-size"}) {
        const double t = reporter.times[name];
        if (qt > 0 && t > 0)
            std::printf("ratio %s vs Qt's BMP reader: %.2fx the time (goal <= 0.25x: %s)\n", name, t / qt,
                        t / qt <= 0.25 ? "met" : "NOT met");
    }
    if (const double t = reporter.times["load/bmp"]; qt > 0 && t > 0)
        std::printf("ratio load/bmp vs Qt's BMP reader: %.2fx the time (goal <= 0.1x: %s)\n", t / qt,
                    t / qt <= 0.1 ? "met" : "NOT met");
    if (const double t = reporter.times["load/viewer/new-size"]; t > 0 && gPanelLoads > 0)
        std::printf("viewer status panel, load/viewer/new-size: mean of the times shown %.4f s, measured mean %.4f s\n",
                    gPanelSeconds / double(gPanelLoads), t);
    std::error_code ec;
    fs::remove_all(files.folder, ec);
    benchmark::Shutdown();
    return 0;
}
