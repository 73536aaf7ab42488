#!/usr/bin/env bash
# CI job: the viewer driven with real X input under Xvfb (.ci/real_input.py): every shortcut and
# mouse action of the README typed, clicked, dragged and dropped with xdotool and checked on the
# screen. Uses the build of ./build.sh test (build/, or TQX_BUILD_DIR), building it when missing.
#   .ci/real-input.sh [TEST...]      (unittest names, e.g. RealInput.test_zoom_keys)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${TQX_BUILD_DIR:-$PWD/build}
scripts/install-packages scripts/packages-build.txt scripts/packages-real-input.txt
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTQX_WERROR=ON
fi
cmake --build "$build" --parallel --target tqxviewer
# The US keyboard layout is Xvfb's own; no window manager, so each window gets the focus from the
# driver as a window manager would give it.
# A display number of its own, looked for from a random one up: xvfb-run -a sees only the lock
# files of its own /tmp, so two runs on one machine (one in a chroot, say) could both take :99 and
# have the viewer connect to the other's server, which refuses it.
xvfb-run -a -n $((200 + RANDOM % 700)) -s "-screen 0 1024x768x24 -dpi 96" \
  /usr/bin/python3 .ci/real_input.py "$build/bin/tqxviewer" samples "$@"
