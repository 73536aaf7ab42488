#!/usr/bin/env bash
# The whole program on Windows, tried under Wine. Cross-builds tqxviewer.exe and tqxconv.exe with
# mingw-w64 against the ready-built Qt 6 for Windows ($TQX_QT6_MINGW, default ../shared/qt6-mingw
# beside the repository), makes the portable zip with CPack, unpacks it into a clean folder and,
# in a fresh Wine prefix on a virtual X server, runs the programs from there:
#   - tqxconv.exe --version, a BMP and a PNG conversion and a PNG encoded into a texture, against
#     the Linux tqxconv;
#   - the viewer opens samples/gradient-565.tqx from its command line: the screenshot holds the
#     texture's pixels exactly, at the picture pane's top left, and then the browser's icons;
#   - a click on another file in the list shows that one; Save writes the BMP tqxconv writes;
#   - Esc closes the viewer, which writes tqxviewer.ini beside the executable; the next start
#     opens the folder it names;
#   - the association button of the settings dialog writes the five registry rows (read back
#     with `wine reg query`), and `wine start` on a texture opens it in the viewer.
# A missing DLL in the zip fails here: nothing but the unpacked folder is on Wine's path.
# Work folder: $TQX_WINE_DIR, default build-wine/. Screenshots are kept in $TQX_WINE_DIR/shots/.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
work=${TQX_WINE_DIR:-$top/build-wine}
qt=${TQX_QT6_MINGW:-$top/../shared/qt6-mingw}
triplet=x86_64-w64-mingw32
started=$SECONDS

scripts/install-packages scripts/packages-build.txt scripts/packages-wine.txt
wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
[[ -f "$qt/lib/cmake/Qt6/qt.toolchain.cmake" ]] || { echo "FAIL no Qt 6 for Windows in $qt"; exit 1; }
qt=$(realpath "$qt")
mkdir -p "$work"

# PNG for tqxconv.exe: Qt's own copy of libpng (the one its PNG image plugin uses), built into
# Qt as a static library. It calls zlib through Qt6Core.dll's z_-prefixed exports; a copy with
# those imports renamed links Debian's zlib1.dll (libz-mingw-w64) instead, so tqxconv.exe needs
# no Qt.
png=$work/qt-libpng
mkdir -p "$png"
renames=()
for s in $("$triplet-nm" -u "$qt/lib/libQt6BundledLibpng.a" | awk '$2 ~ /^__imp_z_/ {print $2}' | sort -u); do
  renames+=(--redefine-sym "$s=${s/__imp_z_/__imp_}")
done
"$triplet-objcopy" "${renames[@]}" "$qt/lib/libQt6BundledLibpng.a" "$png/libpng.a"

echo "== Linux build of tqxconv (the reference)"
cmake -S "$top" -B "$work/linux" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTQX_BUILD_GUI=OFF -DTQX_BUILD_TESTS=OFF -DTQX_WERROR=ON >/dev/null
cmake --build "$work/linux" --parallel 2 --target tqxconv

echo "== Windows build of the whole program, and the zip"
cmake -S "$top" -B "$work/gui" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQX_WERROR=ON -DTQX_BUILD_TESTS=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_HOST_PATH=/usr \
  -DPNG_LIBRARY="$png/libpng.a" -DPNG_PNG_INCLUDE_DIR="$qt/include/QtPng" >/dev/null
cmake --build "$work/gui" --parallel 2
zip=tqxviewer-1.4-win64.zip
(cd "$work/gui" && rm -f "$zip" && cpack -G ZIP >/dev/null && unzip -l "$zip")

# The zip unpacked alone: no build folder, no Qt folder, no compiler folder on the path.
portable=$work/portable
rm -rf "$portable"
mkdir -p "$portable"
unzip -q "$work/gui/$zip" -d "$portable"
app=$portable/tqxviewer-1.4-win64
python=/usr/bin/python3 # Debian's, which has python3-pil
find_picture() { "$python" "$top/.ci/find-picture.py" "$@"; }

export WINEPREFIX="$work/prefix-gui" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset WINEPATH
rm -rf "$WINEPREFIX"
wineserver=$(dirname "$(realpath "$wine")")/wineserver
[[ -x "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver

# A virtual X server of its own: the first free display from :90.
display=90
while [[ -e /tmp/.X$display-lock || -e /tmp/.X11-unix/X$display ]]; do display=$((display + 1)); done
Xvfb ":$display" -screen 0 1024x768x24 -dpi 96 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
export DISPLAY=:$display
for _ in $(seq 40); do [[ -e /tmp/.X11-unix/X$display ]] && break; sleep 0.25; done
cleanup() {
  "$wineserver" -k 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
"$wine" wineboot -i >/dev/null 2>&1
"$wineserver" -w

failed=0
ok() { echo "ok   $*"; }
fail() {
  echo "FAIL $*"
  failed=1
}

# The textures the viewer is shown, alone in a folder of their own; the Linux tqxconv's BMP files
# elsewhere.
textures=$WINEPREFIX/drive_c/textures
ref=$work/gui-ref
shots=$work/shots
rm -rf "$ref" "$shots"
mkdir -p "$textures" "$ref" "$shots"
cp "$top/samples/gradient-565.tqx" "$top/samples/grid-5551.tqx" "$textures/"
for t in gradient-565 grid-5551; do
  "$work/linux/bin/tqxconv" -q -y -o "$ref/$t.bmp" "$textures/$t.tqx"
  "$work/linux/bin/tqxconv" -q -y --format png -o "$ref/$t.png" "$textures/$t.tqx"
done

echo "== tqxconv.exe from the zip"
if version=$(cd "$app" && timeout 120 "$wine" tqxconv.exe --version 2>&1) && [[ "$version" == *"1.4"* ]]; then
  ok "tqxconv.exe --version: $version"
else
  fail "tqxconv.exe --version: $version"
fi
conv=$work/gui-conv
rm -rf "$conv"
mkdir -p "$conv"
cp "$textures/gradient-565.tqx" "$conv/"
(cd "$conv" && timeout 120 "$wine" "$app/tqxconv.exe" -q -y -o gradient-565.bmp gradient-565.tqx &&
  timeout 120 "$wine" "$app/tqxconv.exe" -q -y --format png -o gradient-565.png gradient-565.tqx) ||
  fail "tqxconv.exe conversion"
if cmp -s "$conv/gradient-565.bmp" "$ref/gradient-565.bmp"; then ok "BMP identical"; else fail "BMP differs"; fi
# PNG: the same pixels (the two libpng builds may compress differently).
if [[ -f "$conv/gradient-565.png" ]] &&
  [[ $(compare -metric AE "$conv/gradient-565.png" "$ref/gradient-565.png" null: 2>&1) == 0 ]]; then
  ok "PNG holds the same pixels"
else
  fail "PNG differs or is missing"
fi
# Reading PNG: the Linux tqxconv's PNG encoded into a texture on both sides.
mkdir -p "$conv/linux"
cp "$ref/gradient-565.png" "$conv/encode.png"
cp "$ref/gradient-565.png" "$conv/linux/encode.png"
(cd "$conv" && timeout 120 "$wine" "$app/tqxconv.exe" -q -y --encode 5-6-5-0 encode.png) || fail "tqxconv.exe --encode"
"$work/linux/bin/tqxconv" -q -y --encode 5-6-5-0 "$conv/linux/encode.png"
if [[ -f "$conv/encode.tqx" ]] && cmp -s "$conv/encode.tqx" "$conv/linux/encode.tqx"; then
  ok "PNG read and encoded into the same texture"
else
  fail "texture encoded from a PNG differs or is missing"
fi

# The viewer, through its window. Its layout is fixed: the picture pane's top-left pixel is at
# (181, 1) in the window, the file list's rows 20 pixels apart from (243, 319).
pane_x=181 pane_y=1
row_x=243 row_y=319 row_step=20
viewer_pid=
window=
start_viewer() { # [arguments...], run from the executable's folder
  (cd "$app" && exec "$wine" "$app/tqxviewer.exe" "$@") >/dev/null 2>&1 &
  viewer_pid=$!
  window=$(wait_window '^TQX Viewer') || { fail "no viewer window"; return 1; }
  sleep 2 # drawn
}
window_origin() { # prints x y of the window on the screen
  xdotool getwindowgeometry "$window" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}'
}
shot() { import -window root "$shots/$1.png"; }
# Photographs the screen as $1 until it shows picture $2 at the pane's top left, for up to 15 s.
picture_shown() {
  local ox oy
  for _ in $(seq 15); do
    shot "$1"
    read -r ox oy < <(window_origin)
    find_picture "$shots/$1.png" "$2" $((ox + pane_x)) $((oy + pane_y)) >/dev/null && return 0
    sleep 1
  done
  return 1
}
# Photographs the screen as $1 until the folder tree's first row and the file list's first row
# show an icon (more than a few colours where it goes), for up to 15 s.
icons_shown() {
  local ox oy
  for _ in $(seq 15); do
    shot "$1"
    read -r ox oy < <(window_origin)
    "$python" - "$shots/$1.png" "$ox" "$oy" <<'PY' && return 0
import sys
from PIL import Image
shot, ox, oy = Image.open(sys.argv[1]).convert("RGB"), int(sys.argv[2]), int(sys.argv[3])
# (left, top) of each icon in the window: the tree's first row, the list's first row.
ok = all(len(set(shot.crop((ox + x, oy + y, ox + x + 18, oy + y + 18)).getdata())) > 4
         for x, y in ((3, 2), (185, 317)))
sys.exit(0 if ok else 1)
PY
    sleep 1
  done
  return 1
}
wait_window() { # name pattern: prints the window's id once it is there, for up to 30 s
  local id
  for _ in $(seq 60); do
    id=$(xdotool search --name "$1" 2>/dev/null | head -1 || true)
    [[ -n "$id" ]] && { echo "$id"; return 0; }
    sleep 0.5
  done
  return 1
}
wait_closed() { # waits up to 30 s for the viewer's window to go and its process to end
  for _ in $(seq 60); do
    if [[ -z $(xdotool search --name '^TQX Viewer' 2>/dev/null) ]] &&
      { [[ -z "$viewer_pid" ]] || ! kill -0 "$viewer_pid" 2>/dev/null; }; then
      return 0
    fi
    sleep 0.5
  done
  return 1
}
# Keys go to the window with the focus (xdotool's complaints about the bare X server's focus are
# kept out of the log).
key() { xdotool key "$@" 2>/dev/null; }
click_row() { # row number from 0
  xdotool mousemove --window "$window" "$row_x" $((row_y + $1 * row_step)) click 1
  sleep 2
}
ini=$app/tqxviewer.ini

echo "== The viewer from the zip"
rm -f "$ini"
if start_viewer 'C:\textures\gradient-565.tqx'; then
  if picture_shown command-line "$ref/gradient-565.bmp"; then ok "texture from the command line shown exactly"; else fail "texture from the command line not shown exactly"; fi
  # The browser's icons come on the turn of the event loop after the first paint: on a loaded
  # machine the picture can be on the screen a second before them, so the window's photograph
  # waits for them.
  if icons_shown icons; then ok "folder tree and file list show their icons"; else fail "no icons in the folder tree or the file list"; fi
  read -r ox oy < <(window_origin)
  convert "$shots/icons.png" -crop "698x440+$ox+$oy" +repage "$shots/viewer.png"

  click_row 1 # grid-5551.tqx
  if picture_shown clicked "$ref/grid-5551.bmp"; then ok "clicked file shown"; else fail "clicked file not shown"; fi

  # Save: Alt+S opens the Save As dialog with the texture's name and .bmp; Enter accepts it.
  key alt+s
  if wait_window '^Save As' >/dev/null && sleep 1; then
    key Return
  else
    fail "no Save As dialog"
  fi
  for _ in $(seq 20); do [[ -f "$textures/grid-5551.bmp" ]] && break; sleep 0.5; done
  if cmp -s "$textures/grid-5551.bmp" "$ref/grid-5551.bmp"; then ok "Save wrote tqxconv's BMP"; else fail "Save: no BMP or a different one"; fi

  key Escape
  if wait_closed; then ok "Esc closed the viewer"; else fail "Esc did not close the viewer"; fi
fi
if [[ -f "$ini" ]] && grep -qiE 'LastDir=C:[/\\]textures' "$ini"; then
  ok "tqxviewer.ini written beside the executable"
else
  fail "no tqxviewer.ini beside the executable naming C:\\textures"
fi

# The next start, without a file: the folder the settings name, shown in the list.
if start_viewer; then
  click_row 0 # gradient-565.tqx, the first of C:\textures
  if picture_shown next-start "$ref/gradient-565.bmp"; then ok "next start in the folder the settings name"; else fail "next start not in C:\\textures"; fi
  key Escape
  wait_closed || fail "Esc did not close the viewer"
fi

# Where the folder of the executable cannot take the file (here a folder stands in its place), the
# settings go to the user's application-data folder, and are read from there at the next start.
rm -f "$ini"
mkdir "$ini"
if start_viewer; then
  key Escape
  wait_closed || fail "Esc did not close the viewer"
fi
appdata_ini=$(ls "$WINEPREFIX"/drive_c/users/*/AppData/Local/tqxviewer/tqxviewer.ini 2>/dev/null | head -1 || true)
if [[ -n "$appdata_ini" ]]; then
  ok "settings written to ${appdata_ini#"$WINEPREFIX/"}"
  other=$WINEPREFIX/drive_c/other
  mkdir -p "$other"
  cp "$textures/grid-5551.tqx" "$other/"
  printf '[settings]\r\nRemember=1\r\nLastDir=C:\\other\r\nUserDir=\r\n' >"$appdata_ini"
  if start_viewer; then
    click_row 0 # grid-5551.tqx, alone in C:\other
    if picture_shown appdata-start "$ref/grid-5551.bmp"; then ok "next start in the folder the application-data copy names"; else fail "the application-data copy was not honoured"; fi
    key Escape
    wait_closed || fail "Esc did not close the viewer"
  fi
else
  fail "no settings file in the application-data folder"
fi
rmdir "$ini"

echo "== File-type association"
if start_viewer; then
  key alt+c # Config
  if dialog=$(wait_window '^Settings'); then
    sleep 1
    # The association button spans (8, 120) to (249, 145) in the dialog; "Done..." follows.
    xdotool mousemove --window "$dialog" 128 132 click 1
    sleep 3
    shot association
    key Return # the message box
    sleep 1
    key Escape # the settings dialog
    sleep 1
  else
    fail "no settings dialog"
  fi
  key Escape
  wait_closed || fail "Esc did not close the viewer"
fi
exe=$("$wine" winepath -w "$app/tqxviewer.exe" 2>/dev/null | tr -d '\r' || true)
reg_value() { # key: prints its default value
  { "$wine" reg query "$1" /ve 2>/dev/null || true; } | tr -d '\r' | sed -n 's/.*REG_SZ[[:space:]]*//p'
}
rows=0
for row in ".tqx|TQXfile" "TQXfile|Tarquel Bitmap" "TQXfile\\DefaultIcon|$exe,1" \
           "TQXfile\\Shell\\Open|&Open" "TQXfile\\Shell\\Open\\Command|\"$exe\" \"%1\""; do
  name=${row%%|*}
  want=${row#*|}
  got=$(reg_value "HKEY_CLASSES_ROOT\\$name")
  if [[ "${got,,}" == "${want,,}" ]]; then
    rows=$((rows + 1))
  else
    fail "HKEY_CLASSES_ROOT\\$name is '$got', not '$want'"
  fi
done
((rows == 5)) && ok "the five registry rows, read back with reg query"

# Opened through the registered command, as a double-click in the file manager does.
"$wine" start 'C:\textures\gradient-565.tqx' >/dev/null 2>&1 &
viewer_pid=
if window=$(wait_window '^TQX Viewer'); then
  sleep 2
  if picture_shown registered "$ref/gradient-565.bmp"; then ok "texture opened through the registered command"; else fail "texture opened through the registered command not shown"; fi
  key Escape
  if wait_closed; then ok "Esc closed it"; else fail "Esc did not close the viewer"; fi
else
  fail "wine start opened no viewer"
fi

echo "Wine GUI check took $((SECONDS - started)) s"
((failed == 0)) && echo "Wine GUI check passed" || echo "Wine GUI check FAILED"
exit "$failed"
