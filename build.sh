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

want_packages() {
  local f pkgs=()
  for f in "$@"; do
    while read -r p; do
      [[ -z "$p" || "$p" == \#* ]] && continue
      dpkg-query -W -f='${Status}\n' "$p" 2>/dev/null | grep -q 'install ok installed' || pkgs+=("$p")
    done <"$f"
  done
  if ((${#pkgs[@]})); then
    local sudo=()
    [[ $(id -u) -ne 0 ]] && sudo=(sudo)
    echo "Installing: ${pkgs[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${pkgs[@]}"
  fi
}

configure_and_build() {
  if [[ ! -f "$build/CMakeCache.txt" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release "$@"
  fi
  cmake --build "$build" --parallel
}

case "$mode" in
  run)
    want_packages scripts/packages-build.txt
    configure_and_build
    if [[ -x "$build/bin/tqxviewer" ]]; then
      exec "$build/bin/tqxviewer" "$top/samples/gradient-565.tqx"
    fi
    out=$top/samples-out
    "$build/bin/tqxconv" -y -r -d "$out" "$top/samples"
    echo "The samples were converted into $out"
    ;;
  test)
    want_packages scripts/packages-build.txt scripts/packages-test.txt
    configure_and_build -DTQX_WERROR=ON
    ctest --test-dir "$build" --output-on-failure --timeout 600
    ;;
  *)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
