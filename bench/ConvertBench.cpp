// Conversion throughput, side by side with a plain copy of the same traffic and with libswscale.
//
//   tqx_bench [--tqx_size=N] [Google Benchmark flags]
//
// Every benchmark converts an N x N picture (default 4096) of random words held in one buffer, into
// one 24-bit buffer, both touched before timing starts. After the table, one line per ratio:
//   kernel vs copy   the conversion's throughput over that of a loop that reads 2 and writes 3
//                    bytes per pixel and computes nothing (goal: at least 0.8x)
//   vs libswscale    libswscale's time for the same conversion over ours (goals: 5x for 5-6-5,
//                    30x for 4-4-4-4); skipped, with a line that says so, without libswscale
// Each available kernel gets its own row and ratio; the one marked "chosen" is the one the program
// uses on this processor, and is the one the goal applies to.
//
// The two sides of a ratio run in turn within each iteration of one benchmark, and each ratio is
// taken from the fastest pass of either side, so that other programs on a shared machine slow both
// sides alike or show up in neither. The table's times are those of the conversion alone.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ConvertKernels.h"
#include "ScaledRowsKernels.h"
#include "PixelConvert.h"

#ifdef TQX_HAVE_SWSCALE
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

namespace {

using tqx::detail::Kernel;

struct Layout {
    const char* name;
    tqx::TChannelBits bits;
};

constexpr Layout kLayouts[] = {{"5-6-5-0", {5, 6, 5, 0}}, {"5-5-5-1", {5, 5, 5, 1}}, {"4-4-4-4", {4, 4, 4, 4}}};

// Pictures of side*side random words and room for their 24-bit form, shared by every benchmark so
// that each run finds its memory already mapped.
struct Buffers {
    std::vector<std::uint16_t> words;
    std::vector<std::uint8_t> pixels;
};

Buffers& Shared(std::size_t side)
{
    static Buffers buffers;
    const std::size_t count = side * side;
    if (buffers.words.size() != count) {
        buffers.words.resize(count);
        std::uint64_t seed = 0x9E3779B97F4A7C15ull;
        for (auto& w : buffers.words) {
            seed = seed * 6364136223846793005ull + 1442695040888963407ull;
            w = static_cast<std::uint16_t>(seed >> 48);
        }
        buffers.pixels.assign(count * 3, 0);
    }
    return buffers;
}

// The reference: one pass that reads 2 bytes and writes 3 bytes per pixel, eight pixels at a time,
// with nothing computed but an exclusive or.
void CopyTwoToThree(const std::uint16_t* words, std::size_t count, std::uint8_t* dst)
{
    std::size_t i = 0;
    for (; i + 8 <= count; i += 8, dst += 24) {
        std::uint64_t a, b;
        std::memcpy(&a, words + i, 8);
        std::memcpy(&b, words + i + 4, 8);
        const std::uint64_t c = a ^ b;
        std::memcpy(dst, &a, 8);
        std::memcpy(dst + 8, &b, 8);
        std::memcpy(dst + 16, &c, 8);
    }
    for (; i < count; ++i, dst += 3) {
        dst[0] = static_cast<std::uint8_t>(words[i]);
        dst[1] = static_cast<std::uint8_t>(words[i] >> 8);
        dst[2] = 0;
    }
}

void SetRate(benchmark::State& state, std::size_t pixels)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * pixels));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * pixels * 5));
}

using Clock = std::chrono::steady_clock;

// Times `ours` and `other` alternately; the table shows `ours`, the counter `name` the ratio of the
// fastest `other` pass to the fastest `ours` pass.
template <typename Ours, typename Other>
void SideBySide(benchmark::State& state, std::size_t pixels, const char* name, Ours ours, Other other)
{
    double bestOurs = 1e30, bestOther = 1e30;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        other();
        benchmark::ClobberMemory();
        const auto t1 = Clock::now();
        ours();
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        const double o = std::chrono::duration<double>(t1 - t0).count();
        const double u = std::chrono::duration<double>(t2 - t1).count();
        bestOther = std::min(bestOther, o);
        bestOurs = std::min(bestOurs, u);
        state.SetIterationTime(u);
    }
    state.counters[name] = bestOther / bestOurs;
    state.counters["best_ms"] = bestOurs * 1000;
    SetRate(state, pixels);
}

// Row by row, as the reader hands rows to the converter, against the copy.
void Convert(benchmark::State& state, std::size_t side, tqx::TChannelBits bits, Kernel kernel)
{
    Buffers& b = Shared(side);
    const tqx::PixelConverter conv(bits);
    SideBySide(
        state, b.words.size(), "vs_copy",
        [&] {
            for (std::size_t y = 0; y < side; ++y)
                tqx::detail::ConvertRowWith(kernel, conv, b.words.data() + y * side, side,
                                            b.pixels.data() + y * side * 3);
            benchmark::DoNotOptimize(b.pixels.data());
        },
        [&] {
            CopyTwoToThree(b.words.data(), b.words.size(), b.pixels.data());
            benchmark::DoNotOptimize(b.pixels.data());
        });
}

// A thumbnail's field sums of 5-6-5 words: every row added into the three 16-bit planes, with the
// given loop, against the portable one (the counter: how many times faster).
void FieldSums(benchmark::State& state, std::size_t side, tqx::detail::FieldSumKernel kernel)
{
    Buffers& b = Shared(side);
    const tqx::detail::FieldShift fields[3] = {{0, 0x1F}, {5, 0x3F}, {11, 0x1F}};
    std::vector<std::uint16_t> planes(3 * side, 0);
    SideBySide(
        state, b.words.size(), "vs_portable",
        [&] {
            for (std::size_t y = 0; y < side; ++y)
                tqx::detail::AddFieldsWith(kernel, fields, b.words.data() + y * side, side, planes.data());
            benchmark::DoNotOptimize(planes.data());
        },
        [&] {
            for (std::size_t y = 0; y < side; ++y)
                tqx::detail::AddFieldsPortable(fields, b.words.data() + y * side, side, planes.data());
            benchmark::DoNotOptimize(planes.data());
        });
}

#ifdef TQX_HAVE_SWSCALE
// libswscale against the chosen kernel; the table's time is libswscale's.
void Swscale(benchmark::State& state, std::size_t side, AVPixelFormat format, tqx::TChannelBits bits)
{
    Buffers& b = Shared(side);
    const int n = static_cast<int>(side);
    SwsContext* ctx = sws_getContext(n, n, format, n, n, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    if (!ctx) {
        state.SkipWithError("sws_getContext failed");
        return;
    }
    const std::uint8_t* src[4] = {reinterpret_cast<const std::uint8_t*>(b.words.data()), nullptr, nullptr, nullptr};
    const int srcStride[4] = {n * 2, 0, 0, 0};
    std::uint8_t* dst[4] = {b.pixels.data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {n * 3, 0, 0, 0};
    const tqx::PixelConverter conv(bits);
    SideBySide(
        state, b.words.size(), "ours_faster",
        [&] {
            sws_scale(ctx, src, srcStride, 0, n, dst, dstStride);
            benchmark::DoNotOptimize(b.pixels.data());
        },
        [&] {
            for (std::size_t y = 0; y < side; ++y)
                conv.ConvertRow(b.words.data() + y * side, side, b.pixels.data() + y * side * 3);
            benchmark::DoNotOptimize(b.pixels.data());
        });
    // SideBySide gave other/ours, that is ours over libswscale: turn it round.
    state.counters["ours_faster"] = 1.0 / state.counters["ours_faster"];
    sws_freeContext(ctx);
}
#endif

// Remembers the time per iteration of every benchmark, by name, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred || run.iterations == 0)
                continue;
            // With --benchmark_repetitions the median stands for the benchmark.
            const std::string name = run.run_name.function_name;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (median || (run.run_type == Run::RT_Iteration &&
                           std::find(medians_.begin(), medians_.end(), name) == medians_.end())) {
                for (const auto& [counter, value] : run.counters)
                    counters_[name][counter] = value.value;
            }
            if (median)
                medians_.push_back(name);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // A counter of a benchmark, or a negative value if the benchmark did not run.
    double Counter(const std::string& name, const std::string& counter) const
    {
        const auto it = counters_.find(name);
        if (it == counters_.end())
            return -1.0;
        const auto c = it->second.find(counter);
        return c == it->second.end() ? -1.0 : c->second;
    }

private:
    std::map<std::string, std::map<std::string, double>> counters_;
    std::vector<std::string> medians_;
};

std::string Verdict(double value, double goal)
{
    return value >= goal ? "met" : "NOT met";
}

} // namespace

int main(int argc, char** argv)
{
    std::size_t side = 4096;
    std::vector<char*> args;
    for (int i = 0; i < argc; ++i) {
        const char* flag = "--tqx_size=";
        if (std::strncmp(argv[i], flag, std::strlen(flag)) == 0)
            side = static_cast<std::size_t>(std::max(1L, std::strtol(argv[i] + std::strlen(flag), nullptr, 10)));
        else
            args.push_back(argv[i]);
    }
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;

    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    const Kernel chosen = tqx::detail::BestKernel();
    const auto kernels = tqx::detail::AvailableKernels();

    for (const Layout& layout : kLayouts)
        for (Kernel k : kernels)
            benchmark::RegisterBenchmark(("convert/" + std::string(layout.name) + "/" +
                                          tqx::detail::KernelName(k) + "/" + size).c_str(),
                                         Convert, side, layout.bits, k)
                ->UseManualTime()
                ->Unit(benchmark::kMillisecond);
    for (tqx::detail::FieldSumKernel k : tqx::detail::AvailableFieldSumKernels())
        benchmark::RegisterBenchmark(("fieldsums/5-6-5-0/" + std::string(tqx::detail::FieldSumKernelName(k)) + "/" +
                                      size).c_str(),
                                     FieldSums, side, k)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
#ifdef TQX_HAVE_SWSCALE
    benchmark::RegisterBenchmark(("swscale/5-6-5-0/" + size).c_str(), Swscale, side, AV_PIX_FMT_RGB565LE,
                                 tqx::TChannelBits{5, 6, 5, 0})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("swscale/4-4-4-4/" + size).c_str(), Swscale, side, AV_PIX_FMT_RGB444LE,
                                 tqx::TChannelBits{4, 4, 4, 4})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
#endif

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    std::printf("\nRatios, %s, fastest passes, conversion kernel chosen for this processor: %s\n",
                size.c_str(), tqx::detail::KernelName(chosen));
    for (const Layout& layout : kLayouts)
        for (Kernel k : kernels) {
            const double ratio = reporter.Counter("convert/" + std::string(layout.name) + "/" +
                                                      tqx::detail::KernelName(k) + "/" + size,
                                                  "vs_copy");
            if (ratio <= 0)
                continue;
            if (k == chosen)
                std::printf("ratio kernel vs copy, %s, %s (chosen): %.2fx the copy's throughput "
                            "(goal >= 0.8x: %s)\n",
                            layout.name, tqx::detail::KernelName(k), ratio, Verdict(ratio, 0.8).c_str());
            else
                std::printf("ratio kernel vs copy, %s, %s: %.2fx the copy's throughput\n", layout.name,
                            tqx::detail::KernelName(k), ratio);
        }
#ifdef TQX_HAVE_SWSCALE
    const std::pair<const char*, double> swsGoals[] = {{"5-6-5-0", 5.0}, {"4-4-4-4", 30.0}};
    for (auto [name, goal] : swsGoals) {
        const double ratio = reporter.Counter("swscale/" + std::string(name) + "/" + size, "ours_faster");
        if (ratio > 0)
            std::printf("ratio vs libswscale, %s: %.1fx faster (goal >= %.0fx: %s)\n", name, ratio, goal,
                        Verdict(ratio, goal).c_str());
    }
#else
    std::printf("ratio vs libswscale: skipped, libswscale was not found when this benchmark was built\n");
#endif
    benchmark::Shutdown();
    return 0;
}
