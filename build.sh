#!/usr/bin/env bash
# Set-up, build and run in one step on Debian 12.
#   ./build.sh run    install what is missing, build (Release) and start the viewer on samples/
#   ./build.sh test   install what is missing, build (Release) and run every test
# Re-running is quick: installed packages are skipped and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
mode=${1:-run}
build=${TQX_BUILD_DIR:-$top/build}

configure_and_build() {
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  fi
  cmake --build "$build" --parallel
}

case "$mode" in
  run)
    scripts/install-packages scripts/packages-build.txt
    configure_and_build
    exec "$build/bin/tqxviewer" "$top/samples/gradient-565.tqx"
    ;;
  test)
    scripts/install-packages scripts/packages-build.txt scripts/packages-test.txt
    configure_and_build -DTQX_WERROR=ON
    ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
