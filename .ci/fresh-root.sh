#!/usr/bin/env bash
# CI job: the README's two commands on a fresh machine. A minimal Debian 12 root made with
# debootstrap (--variant=minbase), the repository cloned into it, then inside it, with /proc, /sys
# and /dev mounted: `CI=true ./build.sh test`, `./build.sh run` offscreen until the picture's first
# paint, and the Debian package made as the README says, which must carry the icons of every size.
#   .ci/fresh-root.sh            the root in a new folder under /var/tmp, removed at the end
#   TQX_FRESH_ROOT=DIR           use (and keep) DIR: a second run skips debootstrap
# Needs root (debootstrap, mount, chroot) and the Debian mirror. Takes about as long as a first
# build and test run plus the download of the packages. Inside a chroot the kernel refuses
# bubblewrap's namespaces, so nothing here runs the GNOME thumbnail factory (.ci/package.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
[[ $(id -u) -eq 0 ]] || { echo "fresh-root.sh: needs root" >&2; exit 1; }
scripts/install-packages debootstrap git

# The mirror this machine's apt uses, for debootstrap and for the root's own apt.
mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources 2>/dev/null | head -n1)
[[ -n $mirror ]] || mirror=$(awk '$1 == "deb" && $3 ~ /^bookworm/ {print $2; exit}' /etc/apt/sources.list 2>/dev/null)
mirror=${mirror:-http://deb.debian.org/debian}

keep=${TQX_FRESH_ROOT:+1}
root=${TQX_FRESH_ROOT:-$(mktemp -d /var/tmp/tqx-fresh-root.XXXXXX)}
mkdir -p "$root"
chmod 0755 "$root"
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount -l "${mounted[i]}" 2>/dev/null || true
  done
  [[ -n $keep ]] || rm -rf --one-file-system "$root"
}
trap cleanup EXIT

if [[ ! -x $root/usr/bin/apt-get ]]; then
  echo "== debootstrap bookworm from $mirror into $root"
  debootstrap --variant=minbase bookworm "$root" "$mirror"
fi
# The same suites as this machine (updates and security too), so the packages are the same.
if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
  cp /etc/apt/sources.list.d/debian.sources "$root/etc/apt/sources.list.d/"
  rm -f "$root/etc/apt/sources.list"
fi
cp /etc/resolv.conf "$root/etc/resolv.conf"

for fs in proc sys dev dev/pts; do
  mkdir -p "$root/$fs"
  case $fs in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    *) mount --bind "/$fs" "$root/$fs" ;;
  esac
  mounted+=("$root/$fs")
done

# The committed tree, as a clone would have it.
rm -rf "$root/src/tqxviewer"
mkdir -p "$root/src"
git clone -q --no-hardlinks "$top" "$root/src/tqxviewer"

inside() {
  chroot "$root" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin "$@"
}

echo "== ./build.sh test"
inside bash -c 'cd /src/tqxviewer && CI=true ./build.sh test'

echo "== ./build.sh run (offscreen)"
# The viewer runs until it is ended (build.sh execs it): it passes once it has painted its first
# picture, and is ended then.
inside bash -c 'cd /src/tqxviewer && export QT_QPA_PLATFORM=offscreen TQX_STARTUP_TRACE=1 &&
                exec ./build.sh run' >"$root/run.log" 2>&1 &
viewer=$!
for _ in $(seq 600); do
  grep -q "the picture's first paint" "$root/run.log" && break
  kill -0 "$viewer" 2>/dev/null || break
  sleep 1
done
painted=0
grep -q "the picture's first paint" "$root/run.log" && painted=1
kill "$viewer" 2>/dev/null || true
wait "$viewer" 2>/dev/null || true
((painted)) || { cat "$root/run.log" >&2; echo "fresh-root.sh: ./build.sh run did not show the picture" >&2; exit 1; }

echo "== the Debian package as the README makes it"
inside bash -c 'cd /src/tqxviewer &&
  cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQX_BUILD_TESTS=OFF &&
  cmake --build build-deb && (cd build-deb && cpack -G DEB)'
debs=("$root"/src/tqxviewer/build-deb/tqxviewer_*.deb)
[[ -f ${debs[0]} ]] || { echo "fresh-root.sh: no package made" >&2; exit 1; }
contents=$(dpkg-deb --contents "${debs[0]}")
for size in 16 48 256; do
  [[ $contents == *"/icons/hicolor/${size}x${size}/apps/tqxviewer.png"* ]] ||
    { echo "fresh-root.sh: the package has no ${size}x${size} icon" >&2; exit 1; }
done
echo "fresh-root.sh: the README's commands work on a fresh Debian 12"
