#!/usr/bin/env bash
# The screenshot script runs the viewer with settings of its own: a stand-in viewer, beside a
# settings file that asks for the thumbnail view, with a user's copy in the configuration folder
# too, must find neither and must not change them when it writes its own at exit.
#   screenshot_settings_test.sh SCREENSHOT_SCRIPT
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() {
  echo "screenshot_settings_test: $*" >&2
  exit 1
}

mkdir -p "$work/build/bin" "$work/config/tqxviewer"
printf '[settings]\nThumbnailView=1\nLastDir=/somewhere\n' >"$work/build/bin/tqxviewer.ini"
cp "$work/build/bin/tqxviewer.ini" "$work/config/tqxviewer/tqxviewer.ini"
cat >"$work/build/bin/tqxviewer" <<'VIEWER'
#!/bin/sh
# Where the viewer would look, then the file it would write at exit.
here=$(dirname "$0")
{
  echo "args: $*"
  [ -e "$here/tqxviewer.ini" ] && echo "found: $here/tqxviewer.ini"
  [ -e "${XDG_CONFIG_HOME:-$HOME/.config}/tqxviewer/tqxviewer.ini" ] && echo "found: user's copy"
} >"$TQX_RECORD"
printf '[settings]\nRemember=0\n' >"$here/tqxviewer.ini"
exec sleep 30
VIEWER
chmod +x "$work/build/bin/tqxviewer"

TQX_RECORD=$work/record XDG_CONFIG_HOME=$work/config TQX_SCREENSHOT_DELAY=1 \
  "$script" "$work/build/bin/tqxviewer" "$work/shot.png" "$work/some file.tqx" >/dev/null
[[ -f $work/shot.png ]] || fail "no screenshot written"
record=$(cat "$work/record")
[[ $record == "args: $work/some file.tqx" ]] || fail "the viewer saw settings or other arguments: $record"
for f in "$work/build/bin/tqxviewer.ini" "$work/config/tqxviewer/tqxviewer.ini"; do
  [[ $(cat "$f") == $'[settings]\nThumbnailView=1\nLastDir=/somewhere' ]] || fail "$f was changed"
done
[[ -z $(ls "$work/build/bin" | grep -v '^tqxviewer\(\.ini\)\?$') ]] || fail "files left beside the viewer"
echo "screenshot_settings_test: the viewer ran with settings of its own"
