#!/usr/bin/env bash
# Set-up, build and run in one step on Debian 12.
#   ./build.sh run    install what is missing, build (Release) the two programs and start the viewer
#                     on samples/
#   ./build.sh test   install what is missing, build (Release) everything and run every test
# Both use one build folder (build/, or TQX_BUILD_DIR) with the same flags, warnings as errors
# included, so going from one to the other recompiles nothing. `run` builds only tqxviewer (which
# needs nothing of the build folder but itself: its artwork is compiled in) and tqxconv; the tests,
# the fuzz replays and the desktop's plug-ins are built by `test`. A build folder made by `run`
# leaves the tests out, so GoogleTest (a test package) is not needed for it; `test` adds them.
# Warnings are errors as CI has them with Debian 12's g++ 12; TQX_WERROR=OFF ./build.sh ... turns
# that off for a compiler that warns about more.
# Re-running is quick: installed packages are skipped, cmake runs only when an option has to change
# and the build is incremental.
set -euo pipefail
cd "$(dirname "$0")"
top=$PWD
mode=${1:-run}
build=${TQX_BUILD_DIR:-$top/build}
cache=$build/CMakeCache.txt
common=("TQX_WERROR=${TQX_WERROR:-ON}")

# configure NAME=VALUE...: makes the build folder with these options, or sets on an existing one
# those its cache holds otherwise (re-running cmake with unchanged options would cost seconds).
configure() {
  local opt change=()
  if [[ ! -f $cache ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "${@/#/-D}"
    return
  fi
  for opt; do
    grep -qx "${opt%%=*}:BOOL=${opt#*=}" "$cache" || change+=("-D$opt")
  done
  if ((${#change[@]})); then
    cmake -S "$top" -B "$build" "${change[@]}"
  fi
}

case "$mode" in
  run)
    scripts/install-packages scripts/packages-build.txt
    fresh=()
    [[ -f $cache ]] || fresh=(TQX_BUILD_TESTS=OFF)
    configure "${common[@]}" "${fresh[@]}"
    cmake --build "$build" --parallel --target tqxviewer tqxconv
    exec "$build/bin/tqxviewer" "$top/samples/gradient-565.tqx"
    ;;
  test)
    scripts/install-packages scripts/packages-build.txt scripts/packages-test.txt
    configure "${common[@]}" TQX_BUILD_TESTS=ON
    cmake --build "$build" --parallel
    ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
