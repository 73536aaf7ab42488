#!/usr/bin/env bash
# The whole test suite, widget tests included, in an AddressSanitizer + UndefinedBehaviorSanitizer
# build; leaks are reported and fail the run.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TQX_SANITIZE_BUILD:-build-asan}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTQX_SANITIZE=ON -DTQX_WERROR=ON >/dev/null
cmake --build "$build" --parallel
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/.ci/lsan.supp
ctest --test-dir "$build" --output-on-failure --timeout 900
