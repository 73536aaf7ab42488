#!/usr/bin/env bash
# Builds every libFuzzer target with clang (ASan + UBSan) and runs each for a bounded time on its
# seed corpus. The libraries under test are instrumented as the targets are (coverage, ASan, UBSan).
# Any crash, leak or sanitizer report fails the job; the input is kept under build-fuzz/findings/
# to be added to tests/known-bad/. The Qt targets need Qt (fuzz_thumbcache the viewer's thumbnails
# library): only the fuzz targets are built, not the viewer.
set -euo pipefail
cd "$(dirname "$0")/.."
# Seventy seconds a target: ten targets keep the whole job near thirteen minutes.
seconds=${TQX_FUZZ_SECONDS:-70}
build=${TQX_FUZZ_BUILD:-build-fuzz}
command -v clang++ >/dev/null || { apt-get update -qq && apt-get install -y -qq clang libclang-rt-14-dev; }
cmake -S . -B "$build" -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTQX_BUILD_FUZZ=ON -DTQX_BUILD_TESTS=OFF -DTQX_BUILD_GUI=ON >/dev/null
targets=()
for corpus in fuzz/corpus/*/; do targets+=("fuzz_$(basename "$corpus")"); done
cmake --build "$build" --parallel --target "${targets[@]}"
status=0
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  target="$build/bin/fuzz_$name"
  [[ -x "$target" ]] || { echo "no fuzz target for corpus $name" >&2; status=1; continue; }
  work="$build/work/$name"; findings="$build/findings/$name"
  mkdir -p "$work" "$findings"
  echo "== fuzz_$name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -max_len=8192 -rss_limit_mb=1024 -timeout=10 \
       -artifact_prefix="$findings/" -print_final_stats=1 "$work" "$corpus" 2>"$build/fuzz_$name.log"; then
    tail -40 "$build/fuzz_$name.log" >&2
    echo "fuzz_$name found a fault; the input is in $findings" >&2
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^Done|^#[0-9]+ *DONE' "$build/fuzz_$name.log" || true
done
exit $status
