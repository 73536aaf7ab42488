#!/usr/bin/env bash
# CI job: the GIMP plug-in with the real GIMP 2.10 in batch mode. Builds the Qt-free parts and the
# plug-in, installs the plug-in with `cmake --install` into a staging prefix, and has
# tests/gimp/check_gimp.py run that copy in a private GIMP profile against tqxconv and
# tqx-thumbnailer, then tests/gimp/check_dialog.py drive its export dialog under Xvfb.
#   .ci/gimp.sh              build folder build-gimp/ (TQX_GIMP_BUILD_DIR to change it)
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${TQX_GIMP_BUILD_DIR:-$top/build-gimp}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "gimp.sh: $*" >&2
  exit 1
}

scripts/install-packages scripts/packages-build.txt gimp libgimp2.0-dev python3-pil xvfb xdotool

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQX_WERROR=ON -DTQX_BUILD_GUI=OFF \
  -DTQX_BUILD_TESTS=OFF
cmake --build "$build" --parallel --target file-tqx tqxconv tqx-thumbnailer

# The plug-in's install rule: GIMP's plug-in folder below the prefix, in a folder of its own name.
cmake --install "$build" --component gimp --prefix "$work/prefix"
libdir=$(pkg-config --variable=gimplibdir gimp-2.0)
plugin="$work/prefix/${libdir#$(pkg-config --variable=prefix gimp-2.0)/}/plug-ins/file-tqx/file-tqx"
[[ -x $plugin ]] || fail "cmake --install did not put the plug-in at $plugin"
[[ ! -e $work/prefix/bin ]] || fail "the gimp component installs the programs too"

# Debian's Python, which has python3-pil.
/usr/bin/python3 tests/gimp/check_gimp.py "$plugin" "$build/bin/tqxconv" "$build/bin/tqx-thumbnailer" samples
/usr/bin/python3 tests/gimp/check_dialog.py "$plugin" "$build/bin/tqxconv"
