#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) and runs each for a bounded time on its
# seed corpus, as many targets at a time as there are cores. The libraries under test are
# instrumented as the targets are (coverage, ASan, UBSan). Any crash, leak or sanitizer report
# fails the job; the input is kept under build-fuzz/findings/<name>/ to be added to
# tests/known-bad/. The Qt targets need Qt (fuzz_thumbcache the viewer's thumbnails library): only
# the fuzz targets are built, not the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Seventy seconds a target, as many targets at a time as this process has cores (nproc, which
# follows taskset; TQX_FUZZ_JOBS to choose): ten targets take 10 x 70 s / cores, rounded up to
# whole rounds, about six minutes on two cores.
seconds=${TQX_FUZZ_SECONDS:-70}
jobs=${TQX_FUZZ_JOBS:-$(nproc)}
build=${TQX_FUZZ_BUILD:-build-fuzz}
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang libclang-rt-14-dev; }
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQX_BUILD_FUZZ=ON -DTQX_BUILD_TESTS=OFF -DTQX_BUILD_GUI=ON >/dev/null
names=()
for corpus in fuzz/corpus/*/; do names+=("$(basename "$corpus")"); done
cmake --build "$build" --parallel --target "${names[@]/#/fuzz_}"
# One target's run, in the background: its output in fuzz_<name>.log, its exit status in
# fuzz_<name>.status (none when the run could not start, which counts as a failure).
# A gigabyte is a finding, except where a picture of up to kMaxHeldPixels (2^28 pixels, 1 GiB
# as RGBA) is made by design as soon as a head claims it: the gdk-pixbuf loader's, which
# fuzz_pixbuf may make and fill (a little over 1.2 GB resident); a larger allocation is a finding.
fuzz_one() {
  local name=$1 rc=0
  local work="$build/work/$name" findings="$build/findings/$name"
  local memory=(-rss_limit_mb=1024)
  [[ $name != pixbuf ]] || memory=(-rss_limit_mb=2048 -malloc_limit_mb=1025)
  mkdir -p "$work" "$findings"
  "$build/bin/fuzz_$name" -max_total_time="$seconds" -max_len=8192 "${memory[@]}" -timeout=10 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$work" "fuzz/corpus/$name" \
    2>"$build/fuzz_$name.log" || rc=$?
  echo "$rc" >"$build/fuzz_$name.status"
  echo "fuzz_$name finished (exit status $rc)"
}
echo "== ${#names[@]} targets for ${seconds}s each, $jobs at a time"
running=0
for name in "${names[@]}"; do
  rm -f "$build/fuzz_$name.status"
  [[ -x "$build/bin/fuzz_$name" ]] || continue
  if (( running >= jobs )); then
    wait -n || true
    running=$((running - 1))
  fi
  fuzz_one "$name" &
  running=$((running + 1))
done
wait || true
# Each target's result, in order.
status=0
for name in "${names[@]}"; do
  [[ -x "$build/bin/fuzz_$name" ]] || { echo "no fuzz target for corpus $name" >&2; status=1; continue; }
  echo "== fuzz_$name for ${seconds}s"
  if [[ "$(cat "$build/fuzz_$name.status" 2>/dev/null)" != 0 ]]; then
    tail -40 "$build/fuzz_$name.log" >&2
    echo "fuzz_$name found a fault; the input is in $build/findings/$name" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done|^#[0-9]+ *DONE' "$build/fuzz_$name.log" || true
done
exit $status
