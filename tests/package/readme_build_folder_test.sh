#!/usr/bin/env bash
# The README's thumbnail commands for a build folder, run as they are written, from a folder where
# build/ is this build, with no MIME database of the user's and nothing installed to help.
#   readme_build_folder_test.sh README BUILD_DIR TEXTURE
set -euo pipefail
readme=$1 build=$2 texture=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ln -s "$build" "$work/build"
cp "$texture" "$work/texture.tqx"
mapfile -t lines < <(grep -E '^[A-Z_]+=.*thumbnailer -s 256 texture\.tqx thumb\.png|^build/bin/tqx-thumbnailer ' "$readme")
((${#lines[@]} == 2)) || { echo "expected two thumbnail lines in $readme, found ${#lines[@]}" >&2; exit 1; }
for line in "${lines[@]}"; do
  rm -f "$work/thumb.png"
  (cd "$work" && env -i PATH=/usr/bin:/bin HOME="$work" XDG_DATA_HOME="$work/empty" bash -c "$line") ||
    { echo "failed: $line" >&2; exit 1; }
  kind=$(file -b "$work/thumb.png")
  [[ $kind == "PNG image data, "* ]] || { echo "$line made: $kind" >&2; exit 1; }
  echo "ok: $line"
done
