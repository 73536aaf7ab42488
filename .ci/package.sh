#!/usr/bin/env bash
# CI job: build the Debian package, install it with apt, use what it installed, purge it and check
# that nothing it had installed is left.
#   .ci/package.sh              build folder build-package/ (TQX_PACKAGE_BUILD_DIR to change it)
# Needs root (it installs and removes the package on this machine).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
build=${TQX_PACKAGE_BUILD_DIR:-$top/build-package}
package=tqxviewer
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

# The type xdg-mime gives a file, from the system's MIME database only (no desktop's own tool, no
# user database left by the association tests).
mime_type() {
  env -u XDG_CURRENT_DESKTOP -u KDE_FULL_SESSION -u GNOME_DESKTOP_SESSION_ID -u DESKTOP_SESSION \
    XDG_DATA_HOME="$work/data-home" XDG_DATA_DIRS=/usr/share xdg-mime query filetype "$1"
}

# The package is built with the build packages alone, as the README says; the rest are for trying it.
scripts/install-packages scripts/packages-build.txt

# --- Build ---------------------------------------------------------------------------------------
cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQX_WERROR=ON -DTQX_BUILD_TESTS=OFF
cmake --build "$build" --parallel
rm -f "$build"/${package}_*.deb "$build"/gimp-plugin-tqx_*.deb "$build"/python3-tqx-pillow_*.deb
(cd "$build" && cpack -G DEB)
scripts/install-packages scripts/packages-package.txt
debs=("$build"/${package}_*.deb)
((${#debs[@]} == 1)) && [[ -f ${debs[0]} ]] || fail "expected one ${package}_*.deb in $build"
deb=${debs[0]}
echo "== $(basename "$deb")"
dpkg-deb --info "$deb"

multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
pixbuf_cache=/usr/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders.cache
# What must be in it: the programs, the desktop files, every icon size, the manual page, the licence.
dpkg-deb --contents "$deb" | awk '{print $NF}' | sed 's|^\./|/|' >"$work/contents"
expected=(/usr/bin/tqxviewer /usr/bin/tqxconv
  /usr/share/applications/tqxviewer.desktop
  /usr/share/mime/packages/tqxviewer-tqx.xml
  /usr/share/tqxviewer/tqx.magic
  /usr/share/metainfo/io.github.tqxviewer.metainfo.xml
  /usr/share/icons/hicolor/scalable/apps/tqxviewer.svg
  /usr/share/icons/hicolor/scalable/mimetypes/image-x-tqx.svg
  /usr/share/man/man1/tqxconv.1.gz
  /usr/share/man/man1/tqxviewer.1.gz
  /usr/share/doc/tqxviewer/changelog.gz
  /usr/share/bash-completion/completions/tqxconv
  /usr/share/doc/tqxviewer/copyright
  /usr/bin/tqx-thumbnailer
  /usr/share/man/man1/tqx-thumbnailer.1.gz
  /usr/share/thumbnailers/tqx.thumbnailer
  /usr/lib/$multiarch/qt6/plugins/imageformats/libqtqx.so
  /usr/lib/$multiarch/qt5/plugins/imageformats/libqtqx.so
  /usr/lib/$multiarch/gdk-pixbuf-2.0/2.10.0/loaders/libpixbufloader-tqx.so)
for size in 16 22 24 32 48 64 128 256; do
  expected+=(/usr/share/icons/hicolor/${size}x${size}/apps/tqxviewer.png
             /usr/share/icons/hicolor/${size}x${size}/mimetypes/image-x-tqx.png)
done
for f in "${expected[@]}"; do
  grep -qxF "$f" "$work/contents" || fail "$f is missing from the package"
done
depends=$(dpkg-deb --field "$deb" Depends)
for dep in libqt6widgets6 libqt6gui6 libqt6core6 libqt6svg6 libpng16-16 qt6-qpa-plugins libqt5gui5 \
           libgdk-pixbuf-2.0-0; do
  [[ ", $depends," == *", $dep"[\ ,]* ]] || fail "Depends lacks $dep: $depends"
done
# Debian's own checks of a package: no errors (warnings are printed, not fatal).
lintian --fail-on error "$deb"
# The icons are really of their size.
dpkg-deb -x "$deb" "$work/root"
for size in 16 48 256; do
  kind=$(file -b "$work/root/usr/share/icons/hicolor/${size}x${size}/apps/tqxviewer.png")
  [[ $kind == "PNG image data, $size x $size"* ]] || fail "the ${size}x${size} icon: $kind"
done

# The GIMP plug-in's own package (libgimp2.0-dev is among the packages above): the plug-in where
# GIMP looks for it, GIMP among its dependencies, and nothing of it in the viewer's package.
plugin_debs=("$build"/gimp-plugin-tqx_*.deb)
((${#plugin_debs[@]} == 1)) && [[ -f ${plugin_debs[0]} ]] || fail "expected one gimp-plugin-tqx_*.deb in $build"
plugin_deb=${plugin_debs[0]}
plugin_path=/usr/lib/gimp/2.0/plug-ins/file-tqx/file-tqx
plugin_contents=$(dpkg-deb --contents "$plugin_deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|')
[[ $'\n'$plugin_contents$'\n' == *$'\n'$plugin_path$'\n'* ]] || fail "gimp-plugin-tqx lacks $plugin_path"
while read -r path; do
  [[ $path == /usr/lib/gimp/2.0/plug-ins/file-tqx/* || $path == /usr/share/doc/gimp-plugin-tqx/* ]] ||
    fail "gimp-plugin-tqx holds $path"
done <<<"$plugin_contents"
! grep -q file-tqx "$work/contents" || fail "the viewer's package holds the GIMP plug-in"
plugin_depends=$(dpkg-deb --field "$plugin_deb" Depends)
[[ $plugin_depends == *"gimp (>= 2.10)"* && $plugin_depends == *libgimp2.0* ]] ||
  fail "gimp-plugin-tqx's Depends lacks gimp or libgimp2.0: $plugin_depends"
# Each package its own summary line (the Description's first), the viewer's description under its own.
viewer_summary=$(dpkg-deb --field "$deb" Description | head -n 1)
plugin_summary=$(dpkg-deb --field "$plugin_deb" Description | head -n 1)
[[ $viewer_summary == "viewer and converter for TQX game textures" ]] ||
  fail "the viewer's package's summary: $viewer_summary"
[[ $plugin_summary == "GIMP plug-in to open and export TQX game textures" ]] ||
  fail "gimp-plugin-tqx's summary: $plugin_summary"
[[ $(dpkg-deb --field "$deb" Description | sed -n 2p) == " TQX Viewer shows the .tqx texture files"* ]] ||
  fail "the viewer's package's description does not follow its summary"
lintian --fail-on error "$plugin_deb"

# --- Install -------------------------------------------------------------------------------------
if dpkg-query -W -f='${Status}\n' $package 2>/dev/null | grep -q 'install ok installed'; then
  DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq $package
fi
mkdir -p "$work/data-home" "$work/textures/ui"
cp samples/gradient-565.tqx "$work/textures/"
cp samples/rings-4444.tqx "$work/textures/ui/"
before=$(mime_type "$work/textures/gradient-565.tqx")
[[ $before != image/x-tqx ]] || fail "a texture is image/x-tqx before the package is installed"

(cd "$(dirname "$deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$deb")")
dpkg -L $package >"$work/listed"

# The installed converter, on one file and on a folder tree.
[[ $(command -v tqxconv) == /usr/bin/tqxconv ]] || fail "tqxconv is not the installed one"
info=$(/usr/bin/tqxconv --info "$work/textures/gradient-565.tqx")
[[ $info == "$work/textures/gradient-565.tqx: 160 x 96, 16-bit (5-6-5-0), version 1" ]] ||
  fail "unexpected --info line: $info"
/usr/bin/tqxconv -q "$work/textures/gradient-565.tqx"
kind=$(file -b "$work/textures/gradient-565.bmp")
[[ $kind == "PC bitmap"*"160 x 96 x 24"* ]] || fail "the converted BMP is not 160 x 96 x 24: $kind"
/usr/bin/tqxconv -q -r -d "$work/out" --format png "$work/textures"
kind=$(file -b "$work/out/ui/rings-4444.png")
[[ $kind == "PNG image data, 128 x 96"* ]] || fail "out/ui/rings-4444.png of the mirrored tree: $kind"
libs=$(ldd /usr/bin/tqxviewer)
[[ $libs != *"not found"* ]] || fail "tqxviewer misses libraries: $libs"

# The installed magic for file(1), ahead of the system's as /etc/magic puts it, and compiled for
# libmagic's programs (Ristretto) through $MAGIC: each texture image/x-tqx, the BMP still a BMP.
(cd "$work" && file -C -m /usr/share/tqxviewer/tqx.magic)
for magic in /usr/share/tqxviewer/tqx.magic "$work/tqx.magic.mgc"; do
  for f in samples/*.tqx samples/reference-24.bmp; do
    want=image/x-tqx
    [[ $f == *.tqx ]] || want=image/bmp
    kind=$(MAGIC=$magic:/usr/share/misc/magic file -b --mime-type "$f")
    [[ $kind == "$want" ]] || fail "file with $magic gives $f the type $kind, not $want"
  done
done

# The MIME and desktop databases were refreshed by the triggers.
after=$(mime_type "$work/textures/gradient-565.tqx")
[[ $after == image/x-tqx ]] || fail "xdg-mime gives '$after' for a texture, not image/x-tqx"
[[ -f /usr/share/mime/image/x-tqx.xml ]] || fail "update-mime-database did not run"
grep -q '^image/x-tqx=.*tqxviewer\.desktop' /usr/share/applications/mimeinfo.cache ||
  fail "update-desktop-database did not list tqxviewer.desktop for image/x-tqx"

# Other programs through the installed plugin, loader and thumbnailer. The loaders' cache was
# rebuilt by libgdk-pixbuf-2.0-0's trigger on its loaders folder.
grep -q libpixbufloader-tqx.so "$pixbuf_cache" || fail "the gdk-pixbuf loaders' cache does not list the loader"
for thumbnailer in "gdk-pixbuf-thumbnailer" "/usr/bin/tqx-thumbnailer"; do
  $thumbnailer -s 64 "$work/textures/gradient-565.tqx" "$work/thumb.png"
  kind=$(file -b "$work/thumb.png")
  [[ $kind == "PNG image data, 64 x 38"* ]] || fail "$thumbnailer made: $kind"
  rm "$work/thumb.png"
done
grep -qxF 'Exec=tqx-thumbnailer -s %s %i %o' /usr/share/thumbnailers/tqx.thumbnailer ||
  fail "the thumbnailer entry does not run tqx-thumbnailer"
# The GNOME thumbnail factory runs the installed thumbnailer entry (in its bubblewrap sandbox, which
# sees /usr only).
thumb_by_gnome=$(HOME="$work/home" XDG_CACHE_HOME="$work/cache" /usr/bin/python3 -c '
import sys, gi
gi.require_version("GnomeDesktop", "3.0")
from gi.repository import GnomeDesktop, Gio
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
uri = Gio.File.new_for_path(sys.argv[1]).get_uri()
thumb = factory.generate_thumbnail(uri, "image/x-tqx", None)
print(thumb.get_width(), thumb.get_height())' "$work/textures/ui/rings-4444.tqx")
[[ $thumb_by_gnome == "128 96" ]] || fail "the GNOME thumbnail factory made: $thumb_by_gnome"
# Xfce's thumbnail service, tumbler, in a D-Bus session of its own, asked over D-Bus as Thunar asks,
# for a folder of textures: first with its gdk-pixbuf plugin turned off, so that the thumbnailer
# entry (tqx-thumbnailer, into the file tumbler holds open) makes them, then as installed.
mkdir -p "$work/tumbler-textures" "$work/tumbler-config/tumbler"
cp samples/*.tqx "$work/tumbler-textures/"
printf '[PixbufThumbnailer]\nDisabled=true\n' >"$work/tumbler-config/tumbler/tumbler.rc"
for config in "$work/tumbler-config" "$work/tumbler-defaults"; do
  rm -rf "$work/tumbler-cache"
  HOME="$work/home" XDG_CACHE_HOME="$work/tumbler-cache" XDG_CONFIG_HOME="$config" \
    dbus-run-session -- /usr/bin/python3 .ci/tumbler_queue.py "$work/tumbler-textures" ||
    fail "tumbler made no thumbnails (configuration $config)"
done
# A program that knows pictures by their bytes: gdk-pixbuf given a texture with no type or name,
# through the installed MIME type's content rule.
sniffed=$(XDG_DATA_HOME="$work/data-home" /usr/bin/python3 -c '
import sys, gi
gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf
loader = GdkPixbuf.PixbufLoader()
loader.write(open(sys.argv[1], "rb").read())
loader.close()
print(loader.get_format().get_name(), loader.get_pixbuf().get_width(), loader.get_pixbuf().get_height())' \
  "$work/textures/ui/rings-4444.tqx")
[[ $sniffed == "tqx 128 96" ]] || fail "gdk-pixbuf fed a texture's bytes made: $sniffed"
read_by_qt=$(QT_QPA_PLATFORM=offscreen /usr/bin/python3 -c '
import sys
from PyQt6.QtGui import QGuiApplication, QImageReader
app = QGuiApplication([])
image = QImageReader(sys.argv[1]).read()
print(image.width(), image.height(), image.hasAlphaChannel())' "$work/textures/ui/rings-4444.tqx")
[[ $read_by_qt == "128 96 True" ]] || fail "PyQt6 through the installed plugin read: $read_by_qt"
# The installed viewer, run by this script's user (root in CI) on a virtual X server and closed with
# Esc, keeps its settings in that user's configuration folder, never beside /usr/bin/tqxviewer.
mkdir -p "$work/viewer-home"
touch "$work/viewer-started"
env -u XDG_CONFIG_HOME HOME="$work/viewer-home" xvfb-run -a bash -c '
  /usr/bin/tqxviewer & viewer=$!
  for _ in $(seq 60); do
    window=$(xdotool search --onlyvisible --pid "$viewer" --name "^TQX Viewer" 2>/dev/null | head -1 || true)
    [[ -n $window ]] && break
    sleep 0.5
  done
  [[ -n $window ]] && xdotool windowfocus --sync "$window" key Escape
  for _ in $(seq 60); do kill -0 "$viewer" 2>/dev/null || break; sleep 0.5; done
  kill "$viewer" 2>/dev/null && exit 1
  wait "$viewer"' || fail "the installed viewer did not show its window and close with Esc"
[[ -z $(find /usr/bin -maxdepth 1 -name tqxviewer.ini -newer "$work/viewer-started") ]] ||
  fail "the installed viewer wrote /usr/bin/tqxviewer.ini"
grep -q '^LastDir=' "$work/viewer-home/.config/tqxviewer/tqxviewer.ini" ||
  fail "the installed viewer wrote no settings into ~/.config/tqxviewer/tqxviewer.ini"

appstreamcli validate --no-net /usr/share/metainfo/io.github.tqxviewer.metainfo.xml
desktop-file-validate /usr/share/applications/tqxviewer.desktop
[[ $(man -w tqxconv) == /usr/share/man/man1/tqxconv.1.gz ]] || fail "man -w tqxconv: $(man -w tqxconv)"
# (Whole outputs into variables: grep -q would end a pipeline early, and pipefail take that as a failure.)
page=$(MANWIDTH=80 man tqxconv 2>&1 | col -b)
[[ $page == *"--encode LAYOUT"* ]] || fail "man tqxconv does not show the page: $page"
# _completion_loader returns 124 ("try again") once it has loaded a completion.
loaded=$(bash -c 'source /usr/share/bash-completion/bash_completion; _completion_loader tqxconv;
                  complete -p tqxconv')
[[ $loaded == *"-F _tqxconv tqxconv"* ]] || fail "bash-completion does not load the completion: $loaded"

# --- Purge ---------------------------------------------------------------------------------------
DEBIAN_FRONTEND=noninteractive apt-get purge -y $package
left=0
while read -r path; do
  if [[ -d $path && ! -L $path ]]; then
    # A folder may stay while it holds files or belongs to another package too.
    if [[ -z $(ls -A "$path") ]] && ! dpkg -S "$path" >/dev/null 2>&1; then
      echo "left behind: empty folder $path" >&2
      left=1
    fi
  elif [[ -e $path || -L $path ]]; then
    echo "left behind: $path" >&2
    left=1
  fi
done <"$work/listed"
[[ ! -e /usr/share/mime/image/x-tqx.xml ]] || { echo "left behind: /usr/share/mime/image/x-tqx.xml" >&2; left=1; }
! grep -q tqxviewer /usr/share/applications/mimeinfo.cache 2>/dev/null ||
  { echo "left behind: tqxviewer.desktop in mimeinfo.cache" >&2; left=1; }
! grep -q libpixbufloader-tqx.so "$pixbuf_cache" ||
  { echo "left behind: the loader in $pixbuf_cache" >&2; left=1; }
((left == 0)) || fail "the purge left files behind"
gone=$(mime_type "$work/textures/gradient-565.tqx")
[[ $gone != image/x-tqx ]] || fail "a texture is still image/x-tqx after the purge"

# The plug-in's package installs with apt (which brings GIMP) and purges without a trace; GIMP
# itself runs it in .ci/gimp.sh.
(cd "$(dirname "$plugin_deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$plugin_deb")")
[[ -x $plugin_path ]] || fail "$plugin_path is not installed"
libs=$(ldd "$plugin_path")
[[ $libs != *"not found"* ]] || fail "the GIMP plug-in misses libraries: $libs"
DEBIAN_FRONTEND=noninteractive apt-get purge -y gimp-plugin-tqx
[[ ! -e $plugin_path && ! -e $(dirname "$plugin_path") ]] || fail "the purge left $(dirname "$plugin_path") behind"

# The Pillow plugin's package (python3-dev and python3-pil are build packages): the package where
# Debian's Python finds it, installed with apt, a texture opened and saved by the system's Python
# from a folder outside the sources, purged without a trace.
pillow_debs=("$build"/python3-tqx-pillow_*.deb)
((${#pillow_debs[@]} == 1)) && [[ -f ${pillow_debs[0]} ]] || fail "expected one python3-tqx-pillow_*.deb in $build"
pillow_deb=${pillow_debs[0]}
pillow_dir=/usr/lib/python3/dist-packages/tqx_pillow
while read -r path; do
  [[ $path == $pillow_dir/* || $path == /usr/share/doc/python3-tqx-pillow/* ]] || fail "python3-tqx-pillow holds $path"
done < <(dpkg-deb --contents "$pillow_deb" | awk '$1 !~ /^d/ {print $NF}' | sed 's|^\./|/|')
[[ $(dpkg-deb --field "$pillow_deb" Depends) == *python3-pil* ]] || fail "python3-tqx-pillow's Depends lacks python3-pil"
lintian --fail-on error "$pillow_deb"
(cd "$(dirname "$pillow_deb")" && DEBIAN_FRONTEND=noninteractive apt-get install -y "./$(basename "$pillow_deb")")
(cd "$work" && env -u PYTHONPATH -u PYTHONDONTWRITEBYTECODE /usr/bin/python3 -c '
import io, sys, tqx_pillow, PIL.Image
assert tqx_pillow.__file__.startswith(sys.argv[2]), tqx_pillow.__file__
im = PIL.Image.open(sys.argv[1])
assert (im.format, im.mode, im.info["layout"]) == ("TQX", "RGBA", "4-4-4-4"), (im.mode, im.info)
out = io.BytesIO()
im.save(out, "TQX")
assert PIL.Image.open(out).tobytes() == im.tobytes()
' "$top/samples/rings-4444.tqx" "$pillow_dir/") || fail "the installed Pillow plugin does not open and save a texture"
DEBIAN_FRONTEND=noninteractive apt-get purge -y python3-tqx-pillow
[[ ! -e $pillow_dir ]] || fail "the purge left $pillow_dir behind"
echo "package.sh: $(basename "$deb"), $(basename "$plugin_deb") and $(basename "$pillow_deb") built, installed, used and purged cleanly"
