#!/usr/bin/env bash
# Screenshot of the viewer under a virtual X server.
#   scripts/screenshot.sh <tqxviewer> <output.png> [viewer arguments...]
# Starts Xvfb (through xvfb-run), runs the viewer with the arguments, waits until it has drawn,
# photographs the whole screen with ImageMagick's import, crops it to the window, and ends the viewer.
# The viewer runs as a copy with settings of its own (scripts/private-viewer.sh), so the picture
# shows the defaults, not the user's settings.
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 <tqxviewer> <output.png> [arguments...]" >&2
  exit 2
fi
source "$(dirname "$0")/private-viewer.sh"
out=$(realpath -m "$2")
private_viewer "$1"
viewer=$private_exe
shift 2
delay=${TQX_SCREENSHOT_DELAY:-3}

inner=$(mktemp)
trap 'rm -f "$inner"; rm -rf "$private_home"' EXIT
cat >"$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
viewer=$1 out=$2 delay=$3
shift 3
"$viewer" "$@" &
pid=$!
sleep "$delay"
import -window root "$out.full.png"
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
INNER
chmod +x "$inner"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$inner" "$viewer" "$out" "$delay" "$@"
# The window is centred on the 1024 x 768 screen with its client area of 698 x 440 (and whatever
# frame a window manager would add: none under bare Xvfb).
convert "$out.full.png" -trim +repage "$out"
rm -f "$out.full.png"
echo "$out"
