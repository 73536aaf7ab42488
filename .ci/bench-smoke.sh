#!/usr/bin/env bash
# Builds the benchmarks and runs each of them once on a small picture, so that CI notices a benchmark
# that no longer builds or crashes. The figures of such a run mean nothing.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TQX_BENCH_BUILD:-build-bench}
# Only what the benchmark programs need; compare-tools skips ffmpeg and Pillow when they are missing,
# startup-compare feh and eog.
scripts/install-packages libbenchmark-dev libswscale-dev pkg-config libx11-dev libxext-dev xvfb xauth dbus feh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQX_WERROR=ON -DTQX_BUILD_BENCH=ON \
  -DTQX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --parallel --target tqx_bench tqx_load_bench tqx_gallery_bench tqx_listing_bench tqxconv \
  tqx_io_reference tqx_inflate_reference tqx-thumbnailer tqx_thumbnail_aliasing tqxviewer tqx_screen_wait tqx_qt_floor \
  tqx_tree_watch_bench tqx_png_bench
"$build/bin/tqx_bench" --tqx_size=64 --benchmark_min_time=0
"$build/bin/tqx_png_bench" --tqx_size=64 --benchmark_min_time=0
QT_QPA_PLATFORM=offscreen "$build/bin/tqx_load_bench" --tqx_size=64 --benchmark_min_time=0
bench/compare-tools --smoke --build "$build"
bench/thumbnail-compare --smoke --build "$build"
QT_QPA_PLATFORM=offscreen "$build/bin/tqx_listing_bench" --files 30 --runs 1
QT_QPA_PLATFORM=offscreen "$build/bin/tqx_tree_watch_bench" --names 30
"$build/bin/tqx_thumbnail_aliasing" --smoke
bench/startup-compare --smoke --build "$build"
