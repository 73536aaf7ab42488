#!/usr/bin/env bash
# The Windows installer (installer/tqxviewer.nsi, made with Debian's makensis) under Wine, each kind
# of installation silently, in a clean prefix of its own. Called by .ci/wine.sh after
# .ci/wine-wic.sh and .ci/wine-gui.sh: needs $TQX_WINE_DIR/gui (the whole program cross-built),
# $TQX_WINE_DIR/linux (tqxconv, the texture library) and $TQX_WINE_DIR/win64/bin/wic_read.exe.
#   - per machine (/S /AllUsers): the files in Program Files, the Start-menu entry for every user,
#     the file type and the entry among the installed programs under HKLM, and the WIC decoder
#     registered with DllRegisterServer: every sample read through Wine's WIC from the installed
#     DLL into tqxconv's pixels; then the uninstaller (/S) leaves no file and none of our keys, and
#     WIC no longer reads textures;
#   - per user (/S): the files in %LOCALAPPDATA%\Programs, the Start-menu entry, the file type, the
#     decoder (DllInstall "user") and the installed-programs entry under HKCU and nothing under HKLM;
#     the installed viewer shows a texture exactly on a virtual X server; while it runs (it holds
#     the mutex TQXViewer.Running) the uninstaller and the installer end with exit code 32 and
#     change no file and no key; once it is closed an installation over the old one and the
#     uninstaller succeed, and the uninstaller leaves no file, folder or key of ours in the prefix:
#     a snapshot of drive_c and of HKCU (reg export) before the installation and after the
#     uninstallation compared (what may stay: the viewer's settings in %LOCALAPPDATA%\tqxviewer and
#     Qt's file-dialog history, see wanted_left).
# Under Wine 8 classes written under HKCU\Software\Classes are not found through HKEY_CLASSES_ROOT,
# so the per-user association is read where it was written and the decoder is read per machine.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
work=${TQX_WINE_DIR:-$top/build-wine}
started=$SECONDS

scripts/install-packages nsis
wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64
wineserver=$(dirname "$(realpath "$wine")")/wineserver
[[ -x "$wineserver" ]] || wineserver=/usr/lib/wine/wineserver
python=/usr/bin/python3 # Debian's, which has python3-pil

failed=0
ok() { echo "ok   $*"; }
fail() {
  echo "FAIL $*"
  failed=1
}
check() { # check WHAT COMMAND...: one line, ok or FAIL
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then ok "$what"; else fail "$what"; fi
}

echo "== The installer"
gui=$work/gui
[[ -f "$gui/CMakeCache.txt" ]] || { echo "FAIL no Windows build in $gui"; exit 1; }
# The build folder may have been configured before makensis was there.
cmake -S "$top" -B "$gui" -DTQX_MAKENSIS="$(command -v makensis)" >/dev/null
cmake --build "$gui" --parallel 2 --target installer >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$gui/CMakeCache.txt")
setup=$gui/tqxviewer-$version-win64-setup.exe
[[ -f "$setup" ]] || { echo "FAIL no $setup"; exit 1; }
echo "$(basename "$setup"): $(stat -c %s "$setup") bytes"
stage=$gui/installer-stage # the zip's files, as the installer holds them
wic_read=$work/win64/bin/wic_read.exe
[[ -f "$wic_read" ]] || { echo "FAIL no $wic_read (built by .ci/wine-wic.sh)"; exit 1; }

# Without winemenubuilder: Wine would copy the Start-menu entry and the file type into this
# machine's own desktop menus, icons and MIME types, outside the prefix.
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH
w() { timeout 300 "$wine" "$@"; }
query() { w reg query "$@" 2>/dev/null | tr -d '\r'; }
lists() { # lists KEY TEXT: the key's values hold TEXT
  local values
  values=$(query "$1")
  grep -qiF "$2" <<<"$values"
}
gone() { ! w reg query "$1" >/dev/null 2>&1; }
reg_value() { # key [value name]: prints the value (the default one without a name)
  local args=(/ve)
  [[ $# -gt 1 ]] && args=(/v "$2")
  query "$1" "${args[@]}" | sed -n 's/.*REG_[A-Z_]*[[:space:]]*//p'
}
new_prefix() {
  export WINEPREFIX=$1
  rm -rf "$WINEPREFIX"
  w wineboot -i >/dev/null 2>&1
  "$wineserver" -w
}
# The installer and the uninstaller end when their work is done; the uninstaller runs a copy of
# itself from the temporary folder, so both are waited for through the prefix's server.
run_setup() { # arguments for the installer
  local rc=0
  w "$setup" "$@" || rc=$?
  "$wineserver" -w
  return "$rc"
}
# Its copy in %TEMP% can only be deleted once it has ended: Windows does that at the next start,
# which `wineboot -r` stands for.
run_uninstaller() { # the folder of the installation
  local rc=0
  w "$(w winepath -w "$1/uninstall.exe" 2>/dev/null | tr -d '\r')" /S || rc=$?
  "$wineserver" -w
  w wineboot -r >/dev/null 2>&1 || true
  "$wineserver" -w
  return "$rc"
}
same_files() { # installed folder: every file of the zip there, byte for byte, and nothing else but the uninstaller
  local dir=$1 f
  [[ -d "$dir" ]] || return 1
  while read -r f; do cmp -s "$stage/$f" "$dir/$f" || return 1; done < <(cd "$stage" && find . -type f)
  diff <(cd "$stage" && find . -type f | sort) \
    <(cd "$dir" && find . -type f ! -name uninstall.exe ! -name tqxviewer.ini | sort) >/dev/null &&
    [[ -f "$dir/uninstall.exe" ]]
}
prefix_files() { (cd "$WINEPREFIX/drive_c" && find . -type f | sort); }
prefix_entries() { (cd "$WINEPREFIX/drive_c" && find . -mindepth 1 | sort); } # files and folders
user_keys() { # the names of HKCU's keys, one a line
  local file=$work/installer-hkcu.reg
  rm -f "$file"
  w reg export HKCU 'C:\hkcu.reg' /y >/dev/null 2>&1 || true
  "$wineserver" -w
  iconv -f UTF-16 -t UTF-8 "$WINEPREFIX/drive_c/hkcu.reg" | tr -d '\r' | sed -n 's/^\[\(.*\)\]$/\1/p' | sort
  rm -f "$WINEPREFIX/drive_c/hkcu.reg"
}
# What stays on purpose after a per-user uninstallation (the README says so): the viewer's settings
# and Qt's own file-dialog history, which every Qt program shares.
wanted_left() { grep -viE '/AppData/Local/tqxviewer(/|$)|\\Software\\QtProject(\\|$)' || true; }
# Wine's own churn, not ours: the export's own file, and the keys Wine rewrites on every start (its
# session and volatile environment, the window metrics of a new X server). The folders of the
# uninstaller's copies in %TEMP% (~nsuN.tmp) are not in it: the uninstaller has them removed at the
# next start, which `wineboot -r` stands for.
wine_churn() { grep -viE '^\./hkcu\.reg$|^HKEY_CURRENT_USER\\(Volatile Environment|Software\\Wine\\(X11 Driver|Fonts|DllRedirects))(\\|$)' || true; }
classes_rows() { # root: the five rows of the file type, for the viewer at $exe
  local root=$1 rows=0 row name want got
  for row in ".tqx|TQXfile" "TQXfile|Tarquel Bitmap" "TQXfile\\DefaultIcon|$exe,1" \
             "TQXfile\\Shell\\Open|&Open" "TQXfile\\Shell\\Open\\Command|\"$exe\" \"%1\""; do
    name=${row%%|*}
    want=${row#*|}
    got=$(reg_value "$root\\$name")
    if [[ "${got,,}" == "${want,,}" ]]; then
      rows=$((rows + 1))
    else
      echo "FAIL $root\\$name is '$got', not '$want'"
    fi
  done
  ((rows == 5))
}
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\TQX Viewer'
clsid='{A07C9E86-532B-4743-86D1-146870171F09}'
decoders='{7ED96837-96F0-4812-B211-F13C24117ED3}'
installed_entry() { # root folder: the entry in the list of installed programs
  local root=$1 dir=$2
  [[ $(reg_value "$root\\$uninstall_key" DisplayName) == "TQX Viewer" ]] &&
    [[ $(reg_value "$root\\$uninstall_key" DisplayVersion) == "$version" ]] &&
    [[ $(reg_value "$root\\$uninstall_key" InstallLocation) == "$dir" ]] &&
    [[ $(reg_value "$root\\$uninstall_key" UninstallString) == "\"$dir\\uninstall.exe\"" ]] &&
    [[ $(reg_value "$root\\$uninstall_key" QuietUninstallString) == "\"$dir\\uninstall.exe\" /S" ]]
}
our_keys_gone() { # root: none of the keys the installation makes
  local root=$1 key
  for key in "$root\\Software\\Classes\\TQXfile" "$root\\Software\\Classes\\.tqx" \
             "$root\\Software\\Classes\\CLSID\\$clsid" \
             "$root\\Software\\Classes\\CLSID\\$decoders\\Instance\\$clsid" "$root\\$uninstall_key"; do
    gone "$key" || { echo "FAIL $key is still there"; return 1; }
  done
}

echo "== Per machine: $(basename "$setup") /S /AllUsers"
new_prefix "$work/installer-machine"
before=$(prefix_files)
check "silent installation for all users" run_setup /S /AllUsers
dir='C:\Program Files\TQX Viewer'
exe="$dir\\tqxviewer.exe"
installed=$WINEPREFIX/drive_c/Program\ Files/TQX\ Viewer
check "every file of the zip in Program Files\\TQX Viewer, and the uninstaller" same_files "$installed"
check "Start-menu entry for every user" test -f "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TQX Viewer.lnk"
check "the file type's five rows under HKLM\\Software\\Classes" classes_rows 'HKLM\Software\Classes'
check "listed among the installed programs with version $version" installed_entry HKLM "$dir"
check "the decoder registered from the installed DLL" \
  lists "HKCR\\CLSID\\$clsid\\InprocServer32" "$dir\\tqxwic.dll"
check "the decoders' category instance" query "HKCR\\CLSID\\$decoders\\Instance\\$clsid"
check "nothing under HKCU" gone 'HKCU\Software\Classes\TQXfile'

# Every sample through WIC, from the installed decoder, into tqxconv's pixels and the alpha rule's
# alpha (the same comparison as .ci/wine-wic.sh).
out=$work/installer-wic
rm -rf "$out"
mkdir -p "$out/samples" "$out/read"
cp "$top"/samples/*.tqx "$out/samples/"
cp "$wic_read" "$out/"
(cd "$out" && w wic_read.exe read $(cd samples && ls *.tqx | sed 's/^/samples\\/') | tr -d '\r' >"$out/samples.txt") || true
wic_fail=0
grep -q '^FAIL' "$out/samples.txt" && wic_fail=1
for f in "$out"/samples/*.tqx; do
  name=$(basename "$f")
  expect=$("$work/linux/bin/alpha_plane" "$f" "$out/read/$name.alpha")
  "$work/linux/bin/tqxconv" -q -y -o "$out/read/$name.bmp" "$f"
  if ! grep -qE "^ok $name [0-9]+ [0-9]+ $expect\$" "$out/samples.txt" ||
    ! "$python" "$top/tests/wine/ComparePictures.py" "$out/read/$name.pam" "$out/read/$name.bmp" \
      "$out/read/$name.alpha" >/dev/null; then
    echo "FAIL $name not read through the installed decoder as tqxconv reads it"
    wic_fail=1
  fi
done
((wic_fail == 0)) && ok "every sample read through WIC from the installed decoder" || failed=1

check "silent uninstallation" run_uninstaller "$installed"
check "the installation's folder gone" test ! -e "$installed"
check "Start-menu entry gone" test ! -e "$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/TQX Viewer.lnk"
if left=$(comm -13 <(echo "$before") <(prefix_files)) && [[ -z "$left" ]]; then
  ok "no file left behind"
else
  fail "files left behind: $left"
fi
check "none of our keys under HKLM" our_keys_gone HKLM
(cd "$out" && w wic_read.exe read 'samples\gradient-565.tqx' | tr -d '\r' >"$out/after.txt") || true
check "WIC no longer reads textures" grep -qE '^refused gradient-565.tqx 0x8' "$out/after.txt"
"$wineserver" -k 2>/dev/null || true

echo "== Per user: $(basename "$setup") /S"
# A virtual X server of its own for the viewer: the first free display from :90.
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

new_prefix "$work/installer-user"
textures=$WINEPREFIX/drive_c/textures
mkdir -p "$textures"
cp "$top/samples/gradient-565.tqx" "$textures/"
before=$(prefix_entries)
keys_before=$(user_keys)
check "silent installation for the current user" run_setup /S
user=$(cd "$WINEPREFIX/drive_c/users" && ls | grep -vx Public | head -1)
dir="C:\\users\\$user\\AppData\\Local\\Programs\\TQX Viewer"
exe="$dir\\tqxviewer.exe"
installed=$WINEPREFIX/drive_c/users/$user/AppData/Local/Programs/TQX\ Viewer
lnk=$WINEPREFIX/drive_c/users/$user/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/TQX\ Viewer.lnk
check "every file of the zip in %LOCALAPPDATA%\\Programs\\TQX Viewer, and the uninstaller" same_files "$installed"
check "Start-menu entry for the user" test -f "$lnk"
# The shortcut holds the viewer's path (as UTF-16 or in the code page).
names_viewer() {
  local texts
  texts=$(strings -a "$lnk"; strings -a -el "$lnk")
  grep -qiF "$exe" <<<"$texts"
}
check "the entry starts the installed viewer" names_viewer
starts_in_pictures() {
  local texts
  texts=$(strings -a "$lnk"; strings -a -el "$lnk")
  grep -qiF "C:\\users\\$user\\Pictures" <<<"$texts"
}
check "the entry's working folder is the user's Pictures" starts_in_pictures
check "the file type's five rows under HKCU\\Software\\Classes" classes_rows 'HKCU\Software\Classes'
check "listed among the user's installed programs with version $version" installed_entry HKCU "$dir"
check "the decoder registered for the user (DllInstall \"user\")" \
  lists "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" "$dir\\tqxwic.dll"
check "nothing under HKLM" our_keys_gone HKLM

# The installed viewer on the screen, as .ci/wine-gui.sh checks the zip's: the texture's pixels
# exactly at the picture pane's top left, (181, 1) in the window.
ref=$work/installer-ref
rm -rf "$ref"
mkdir -p "$ref"
"$work/linux/bin/tqxconv" -q -y -o "$ref/gradient-565.bmp" "$textures/gradient-565.tqx"
(cd "$installed" && exec "$wine" tqxviewer.exe 'C:\textures\gradient-565.tqx') >/dev/null 2>&1 &
viewer=$!
window=
for _ in $(seq 60); do
  window=$(xdotool search --name '^TQX Viewer' 2>/dev/null | head -1 || true)
  [[ -n "$window" ]] && break
  sleep 0.5
done
shown=0
if [[ -n "$window" ]]; then
  for _ in $(seq 15); do
    import -window root "$ref/installed.png"
    read -r ox oy < <(xdotool getwindowgeometry "$window" | awk '/Position/ {split($2, p, ","); print p[1], p[2]}')
    if "$python" "$top/.ci/find-picture.py" "$ref/installed.png" "$ref/gradient-565.bmp" $((ox + 181)) $((oy + 1)) >/dev/null; then
      shown=1
      break
    fi
    sleep 1
  done
  # While it runs: nothing replaced, nothing removed, and a failing exit code. The uninstaller
  # run in place (_?=) gives its own code; run as users do it hands over to its copy in %TEMP%,
  # which is waited for here by its name.
  state() { # the installed files' sums and our keys' listings
    (cd "$installed" && find . -type f -exec md5sum {} + | sort -k2)
    query "HKCU\\Software\\Classes\\TQXfile" /s
    query "HKCU\\$uninstall_key" /s
    query "HKCU\\Software\\Classes\\CLSID\\$clsid" /s
    ls -l "$lnk"
  }
  held=$(state)
  rc=0
  # _?= must come last and unquoted, though the folder has a space: through cmd, one line.
  (cd "$installed" && w cmd /c "uninstall.exe /S _?=$dir") || rc=$?
  ((rc == 32)) && ok "uninstall.exe /S while the viewer runs ends with 32" ||
    fail "uninstall.exe /S while the viewer runs ended with $rc"
  w "$(w winepath -w "$installed/uninstall.exe" 2>/dev/null | tr -d '\r')" /S || true
  for _ in $(seq 60); do pgrep -f '~nsu.*Un\.exe' >/dev/null || break; sleep 0.5; done
  rc=0
  w "$setup" /S || rc=$?
  ((rc == 32)) && ok "setup.exe /S while the viewer runs ends with 32" ||
    fail "setup.exe /S while the viewer runs ended with $rc"
  [[ "$(state)" == "$held" ]] && ok "while the viewer runs no file and no key changed" ||
    fail "files or keys changed while the viewer ran: $(diff <(echo "$held") <(state) | head -5)"
  # Esc closes it, which writes tqxviewer.ini beside it: the uninstaller must take that too.
  xdotool mousemove --window "$window" 400 100 click 1 2>/dev/null || true
  xdotool key Escape 2>/dev/null || true
fi
((shown)) && ok "the installed viewer shows the texture exactly" || fail "the installed viewer did not show the texture (screenshot $ref/installed.png)"
for _ in $(seq 60); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.5; done
if kill -0 "$viewer" 2>/dev/null; then
  fail "Esc did not close the installed viewer"
  "$wineserver" -k 2>/dev/null || true
fi
"$wineserver" -w
check "the viewer's settings beside it" test -f "$installed/tqxviewer.ini"
check "once the viewer is closed, an installation over the old one" run_setup /S
check "the installation over the old one: every file of the zip" same_files "$installed"

check "silent uninstallation" run_uninstaller "$installed"
check "the installation's folder gone" test ! -e "$installed"
check "Start-menu entry gone" test ! -e "$lnk"
# Files and folders: anything new in the prefix but what stays on purpose and Wine's own.
left=$(comm -13 <(echo "$before") <(prefix_entries) | wanted_left | wine_churn)
[[ -z "$left" ]] && ok "no file or folder of ours left behind" || fail "files or folders left behind: $left"
left=$(comm -13 <(echo "$keys_before") <(user_keys) | wanted_left | wine_churn)
[[ -z "$left" ]] && ok "no key left behind in HKCU (reg export before and after)" || fail "keys left behind: $left"
check "none of our keys under HKCU" our_keys_gone HKCU
# Nor anywhere else in the user's part of the registry.
"$wineserver" -w
if grep -qiE 'tqxviewer|TQXfile|tqxwic|TQX Viewer|\\\.tqx\]' "$WINEPREFIX/user.reg"; then
  fail "keys that name us left in the user's registry: $(grep -iE 'tqxviewer|TQXfile|tqxwic|TQX Viewer|\\\.tqx\]' "$WINEPREFIX/user.reg" | head -5)"
else
  ok "no key in the user's registry names us"
fi

echo "Wine installer check took $((SECONDS - started)) s"
((failed == 0)) && echo "Wine installer check passed" || echo "Wine installer check FAILED"
exit "$failed"
