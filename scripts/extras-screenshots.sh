#!/usr/bin/env bash
# Screenshots of the pixel inspector and the alpha view, made under a virtual X server.
#   scripts/extras-screenshots.sh <tqxviewer> <output folder> [samples folder]
# Needs xvfb-run, xdotool and ImageMagick. Writes <output folder>/inspector.png (the mouse resting on
# a pixel of samples/grid-5551.tqx at 4:1), <output folder>/alpha-view.png (samples/rings-4444.tqx
# fitted to the pane, with its alpha applied over the checkerboard) and
# <output folder>/thumbnail-view.png (the samples' folder as thumbnails, with an empty thumbnail cache).
# The viewer runs as a copy with settings of its own (scripts/private-viewer.sh).
set -euo pipefail
if (($# < 2)); then
  echo "usage: $0 <tqxviewer> <output folder> [samples folder]" >&2
  exit 2
fi
source "$(dirname "$0")/private-viewer.sh"
out=$(realpath -m "$2")
samples=$(realpath "${3:-$(dirname "$0")/../samples}")
mkdir -p "$out"
private_viewer "$1"
viewer=$private_exe

inner=$(mktemp)
trap 'rm -f "$inner"; rm -rf "$private_home"' EXIT
cat >"$inner" <<'INNER'
#!/usr/bin/env bash
set -euo pipefail
viewer=$1 out=$2 samples=$3

# The samples in a folder of their own, so the tree around them shows nothing else.
here=$(mktemp -d /var/tmp/tqx-shots.XXXXXX)
trap 'rm -rf "$here"' EXIT
mkdir -p "$here/Game Textures"
cp "$samples"/*.tqx "$samples"/*.bmp "$here/Game Textures/"
samples="$here/Game Textures"

# Starts the viewer on a file and waits for its window; prints the window id.
start() {
  "$viewer" "$1" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 50); do
    if win=$(xdotool search --name 'TQX Viewer' 2>/dev/null | head -n1) && [[ -n $win ]]; then
      break
    fi
    sleep 0.1
  done
  # Wider than at first, so that the inspector's panel has room for all it tells.
  xdotool windowmove "$win" 0 0
  xdotool windowsize "$win" 1000 600
  sleep 1
}

# Moves the mouse to (x, y) of the picture pane's top-left corner inside the window.
at() {
  eval "$(xdotool getwindowgeometry --shell "$win")"
  # The picture pane starts right of the folder tree (177 + 3) and one frame pixel in.
  xdotool mousemove $((X + 181 + $1)) $((Y + 1 + $2))
}

shot() {
  sleep 0.5
  import -window root "$1.full.png"
  eval "$(xdotool getwindowgeometry --shell "$win")"
  convert "$1.full.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$1"
  rm -f "$1.full.png"
}

stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

start "$samples/grid-5551.tqx"
at 20 20
xdotool click 1
xdotool key plus plus
at 171 139
shot "$out/inspector.png"
stop

start "$samples/rings-4444.tqx"
at 20 20
xdotool click 1
xdotool key 4 f
at 170 150
shot "$out/alpha-view.png"
stop

# The thumbnail view, made afresh: the cache in a folder of its own, outside the samples' folder.
export XDG_CACHE_HOME=$(mktemp -d /var/tmp/tqx-shots-cache.XXXXXX)
trap 'rm -rf "$here" "$XDG_CACHE_HOME"' EXIT
start "$samples/gradient-565.tqx"
xdotool windowsize "$win" 1000 720
sleep 1
# The splitter between the picture and the file list moved up, then the Thumbnails button.
xdotool mousemove 590 540 mousedown 1 mousemove 590 420 mousemove 590 300 mouseup 1
sleep 0.5
xdotool mousemove 468 314 click 1
sleep 2
xdotool mousemove 990 710
shot "$out/thumbnail-view.png"
stop
INNER
chmod +x "$inner"
xvfb-run -a -s "-screen 0 1024x768x24 -dpi 96" "$inner" "$viewer" "$out" "$samples"
echo "$out/inspector.png"
echo "$out/alpha-view.png"
echo "$out/thumbnail-view.png"
