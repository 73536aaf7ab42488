// The PNG encoder's image data, in memory, on two N x N pictures (default 4096) as a texture decodes
// them (blue-green-red, low bits 0): random 5-6-5 words, and a smooth one (ramps and rings). Each
// level on one thread and on the default number, beside libpng at its default compression and
// filters (the writer used before; its Average filter is the one the encoder leaves out for such
// pixels), so the time a band's deflate takes and what threads add are seen apart from the file
// system. Counters: the file's size over the raw 24-bit pixels (ratio) and megapixels a second.
//
//   tqx_png_bench [--tqx_size=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PngEncoder.h"

namespace {

std::size_t side = 4096;

class CountingSink final : public tqx::ByteSink {
public:
    void Write(const void*, std::size_t size) override { Bytes += size; }
    void Commit() override {}
    [[noreturn]] void Fail() override { std::abort(); }
    std::size_t Bytes = 0;
};

const std::vector<std::uint8_t>& Picture(bool smooth)
{
    static std::vector<std::uint8_t> pictures[2];
    std::vector<std::uint8_t>& bgr = pictures[smooth];
    if (bgr.empty()) {
        bgr.resize(side * side * 3);
        std::uint32_t state = 1;
        for (std::size_t y = 0; y < side; ++y)
            for (std::size_t x = 0; x < side; ++x) {
                std::uint8_t* p = &bgr[(y * side + x) * 3];
                if (smooth) {
                    const auto dx = std::int64_t(x) - std::int64_t(side / 2), dy = std::int64_t(y) - std::int64_t(side / 3);
                    p[0] = std::uint8_t((x * 255 / side) & 0xF8);
                    p[1] = std::uint8_t(((dx * dx + dy * dy) / std::int64_t(side / 8 + 1)) & 0xFC);
                    p[2] = std::uint8_t((y * 255 / side) & 0xF8);
                } else {
                    state = state * 1664525u + 1013904223u;
                    p[0] = std::uint8_t((state >> 8) & 0xF8);
                    p[1] = std::uint8_t((state >> 16) & 0xFC);
                    p[2] = std::uint8_t((state >> 24) & 0xF8);
                }
            }
    }
    return bgr;
}

void Report(benchmark::State& state, std::size_t bytes)
{
    state.counters["ratio"] = double(bytes) / double(side * side * 3);
    state.counters["Mpx/s"] = benchmark::Counter(double(side * side) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Arguments: smooth (0 or 1), level, threads (0: the default).
void BM_Encoder(benchmark::State& state)
{
    const auto& bgr = Picture(state.range(0) != 0);
    std::size_t bytes = 0;
    for (auto _ : state) {
        CountingSink sink;
        tqx::PngEncoder encoder(sink, std::int32_t(side), std::int32_t(side), tqx::PngSource::Bgr,
                                int(state.range(1)), {}, int(state.range(2)));
        for (std::size_t y = 0; y < side; y += 64) // in bands, as tqxconv gives them
            encoder.AddRows(&bgr[y * side * 3], std::int32_t(std::min<std::size_t>(64, side - y)),
                            std::ptrdiff_t(side * 3));
        encoder.Finish();
        bytes = sink.Bytes;
    }
    Report(state, bytes);
}

std::size_t libpngBytes = 0; // what the write callback was given

void OnLibpngWrite(png_structp, png_bytep, std::size_t size)
{
    libpngBytes += size;
}

void OnLibpngFlush(png_structp)
{
}

// The picture through libpng; false if libpng failed. Nothing in this frame has a destructor for
// libpng's jump to skip.
bool WriteWithLibpng(const std::vector<std::uint8_t>& bgr)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, nullptr, OnLibpngWrite, OnLibpngFlush);
    png_set_IHDR(png, info, png_uint_32(side), png_uint_32(side), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_write_info(png, info);
    png_set_bgr(png);
    for (std::size_t y = 0; y < side; ++y)
        png_write_row(png, const_cast<png_bytep>(&bgr[y * side * 3]));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Argument: smooth (0 or 1).
void BM_Libpng(benchmark::State& state)
{
    const auto& bgr = Picture(state.range(0) != 0);
    for (auto _ : state) {
        libpngBytes = 0;
        if (!WriteWithLibpng(bgr)) {
            state.SkipWithError("libpng failed");
            break;
        }
    }
    Report(state, libpngBytes);
}

} // namespace

BENCHMARK(BM_Encoder)
    ->ArgNames({"smooth", "level", "threads"})
    ->ArgsProduct({{0, 1}, {1, 2, 3, 6, 9}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Libpng)->ArgName("smooth")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv)
{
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
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
