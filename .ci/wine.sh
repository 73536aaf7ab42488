#!/usr/bin/env bash
# Windows check under Wine. Cross-builds the Qt-free code (texture library, tqxconv, INI file,
# registry backend) with mingw-w64, then in a fresh Wine prefix:
#   - registers the .tqx file type through the Win32 registry and reads every key back
#     (tests/wine/RegistryCheck.cpp), with the viewer's icon resource file linked in;
#   - converts every sample texture with tqxconv.exe, and the BMPs back into textures, and compares
#     the bytes with the Linux build's;
#   - registers the WIC decoder tqxwic.dll and reads every texture through Wine's WIC
#     (.ci/wine-wic.sh, in a prefix of its own);
#   - the whole program and its zip (.ci/wine-gui.sh), then its installer, silently per machine and
#     per user, and its uninstaller (.ci/wine-installer.sh).
# Fails on any difference. Work folder: $TQX_WINE_DIR, default build-wine/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
work=${TQX_WINE_DIR:-$top/build-wine}
triplet=x86_64-w64-mingw32

scripts/install-packages cmake ninja-build g++ g++-mingw-w64-x86-64-posix wine64
wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64

echo "== Linux build of tqxconv"
cmake -S "$top" -B "$work/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTQX_BUILD_GUI=OFF -DTQX_BUILD_TESTS=OFF -DTQX_WERROR=ON >/dev/null
cmake --build "$work/linux" --parallel 2 --target tqxconv

echo "== Windows build (mingw-w64)"
cmake -S "$top" -B "$work/win64" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$top/cmake/mingw-w64.cmake" \
  -DTQX_BUILD_GUI=OFF -DTQX_BUILD_TESTS=OFF -DTQX_WERROR=ON >/dev/null
cmake --build "$work/win64" --parallel 2

# The check program is ours alone: built here against the cross-built libraries (registration,
# INI file, and the file replacement under it).
"$triplet-windres" -I "$top/settings/data" "$top/settings/data/tqxviewer.rc" -O coff -o "$work/win64/icons.o"
"$triplet-g++-posix" -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I "$top/settings" -I "$top/platform" \
  "$top/tests/wine/RegistryCheck.cpp" "$work/win64/icons.o" "$work/win64/settings/libsettings.a" \
  "$work/win64/platform/libplatform.a" "$work/win64/fileio/libfileio.a" \
  -ladvapi32 -lshell32 -static -o "$work/win64/bin/registry_check.exe"

export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
failed=0

echo "== Registration in Wine's registry"
if ! (cd "$work/win64/bin" &&
      timeout 600 "$wine" registry_check.exe 'C:\Program Files\TQX Viewer\TQXViewer.exe'); then
  failed=1
fi

# tqxconv.exe under Wine, in the current folder. A run that ends without its status (seen once under
# a heavily loaded machine: no message, no output) is reported with its exit status and tried once
# more; a fault of ours fails both times.
wine_tqxconv() {
  local status=0
  timeout 300 "$wine" "$work/win64/bin/tqxconv.exe" "$@" || status=$?
  if ((status != 0)); then
    echo "note tqxconv.exe $* ended with status $status; once more"
    timeout 300 "$wine" "$work/win64/bin/tqxconv.exe" "$@"
  fi
}

echo "== tqxconv.exe against the Linux tqxconv"
out="$work/out"
rm -rf "$out"
mkdir -p "$out/linux" "$out/wine"
cp "$top"/samples/*.tqx "$out/"
pass=0
fail=0
(
  cd "$out"
  for f in *.tqx; do
    b=${f%.tqx}.bmp
    "$work/linux/bin/tqxconv" -q -y -o "linux/$b" "$f" || echo "FAIL tqxconv $f"
    # Relative paths: the same names on both sides, no drive mapping needed.
    wine_tqxconv -q -y -o "wine\\$b" "$f" || echo "FAIL tqxconv.exe $f"
  done
)
for f in "$out"/linux/*.bmp; do
  b=$(basename "$f")
  if [[ -f "$out/wine/$b" ]] && cmp -s "$f" "$out/wine/$b"; then
    echo "ok   $b identical"
    pass=$((pass + 1))
  else
    echo "FAIL $b differs or is missing"
    fail=$((fail + 1))
  fi
done
count=$(ls "$top"/samples/*.tqx | wc -l)
if ((pass != count)); then
  echo "FAIL $pass of $count samples converted identically"
  failed=1
fi

echo "== tqxconv.exe --encode against the Linux tqxconv"
# The 24-bit BMPs back into textures: the encoding loop the processor picks on each side.
enc_fail=0
for f in "$out"/linux/*.bmp; do
  b=$(basename "$f" .bmp)
  cp "$f" "$out/wine/$b-in.bmp"
  for layout in 5-6-5-0 4-4-4-4; do
    "$work/linux/bin/tqxconv" -q -y --encode "$layout" -o "$out/linux/$b-$layout.tqx" "$f" || echo "FAIL tqxconv --encode $b"
    (cd "$out/wine" && wine_tqxconv -q -y --encode "$layout" -o "$b-$layout.tqx" "$b-in.bmp") ||
      echo "FAIL tqxconv.exe --encode $b"
    if cmp -s "$out/linux/$b-$layout.tqx" "$out/wine/$b-$layout.tqx"; then
      echo "ok   $b.bmp as $layout identical"
    else
      echo "FAIL $b.bmp as $layout differs or is missing"
      enc_fail=1
    fi
  done
done
((enc_fail == 0)) || failed=1

TQX_WINE_DIR=$work bash "$top/.ci/wine-wic.sh" || failed=1 # textures through WIC
TQX_WINE_DIR=$work bash "$top/.ci/wine-gui.sh" || failed=1 # the whole program, viewer and zip
TQX_WINE_DIR=$work bash "$top/.ci/wine-installer.sh" || failed=1 # the installer, per machine and per user
"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
((failed == 0)) && echo "Wine check passed" || echo "Wine check FAILED"
exit "$failed"
