#!/usr/bin/env bash
# The WIC decoder (tqxwic.dll) under Wine, in a clean prefix of its own. Called by .ci/wine.sh after
# its builds: needs $TQX_WINE_DIR/win64 (the cross-build, tqxwic.dll in bin/) and
# $TQX_WINE_DIR/linux (tqxconv and the texture library). Checks:
#   - regsvr32 registers it per machine, and every key WIC and the shell read is there;
#   - a WIC client of the tests' own (tests/wine/WicRead.cpp, windowscodecs and ole32 only) reads
#     every sample into exactly tqxconv's colours and the one alpha rule's alpha, with the frame's
#     own pixel format by that rule, CopyPixels refusing what it must;
#   - the thumbnail handler named by .tqx's handler slot, asked by a shell client of the tests' own
#     (tests/wine/ThumbRead.cpp) for GetThumbnail(256) from a stream, gives tqx-thumbnailer's
#     pixels at 256 and its alpha (tests/wine/CompareThumbnail.py), a texture without pixels none;
#   - every known-bad texture is refused with a failing HRESULT where tqxconv refuses it (and read as
#     tqxconv reads it otherwise), without a crash;
#   - per-user registration (DllInstall "user") writes under HKCU and removes what it wrote;
#   - regsvr32 /u leaves none of our keys, keeps what else is under .tqx, and WIC no longer reads it.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$PWD
work=${TQX_WINE_DIR:-$top/build-wine}
triplet=x86_64-w64-mingw32
wine=$(command -v wine64 || true)
[[ -n "$wine" ]] || wine=/usr/lib/wine/wine64

failed=0
check() { # check WHAT COMMAND...: one line, ok or FAIL
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then echo "ok   $what"; else echo "FAIL $what"; failed=1; fi
}

echo "== WIC decoder: client and helpers"
bin="$work/win64/bin"
[[ -f "$bin/tqxwic.dll" ]] || { echo "FAIL no $bin/tqxwic.dll"; exit 1; }
"$triplet-g++-posix" -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -municode \
  "$top/tests/wine/WicRead.cpp" -lwindowscodecs -lole32 -static -o "$bin/wic_read.exe"
"$triplet-g++-posix" -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -municode \
  "$top/tests/wine/ThumbRead.cpp" -lole32 -lshlwapi -lgdi32 -luuid -static -o "$bin/thumb_read.exe"
cmake --build "$work/linux" --parallel 2 --target tqx-thumbnailer >/dev/null
g++ -std=c++20 -O1 -Wall -Wextra -Wpedantic -Werror -I "$top/texture" -I "$top/fileio" \
  "$top/tests/wine/AlphaPlane.cpp" "$work/linux/texture/libtexture.a" "$work/linux/fileio/libfileio.a" \
  -o "$work/linux/bin/alpha_plane"

export WINEPREFIX="$work/wic-prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
w() { timeout 300 "$wine" "$@"; }
clsid='{A07C9E86-532B-4743-86D1-146870171F09}'
thumbclsid='{9231F2D7-3D7C-49AA-A245-CAB14A97EEC9}'
decoders='{7ED96837-96F0-4812-B211-F13C24117ED3}'
thumbslot='{e357fccd-a995-4576-b01f-234630154e96}'
# reg query's output, with Wine's line ends.
query() { w reg query "$@" 2>/dev/null | tr -d '\r'; }
has() { # has KEY PATTERN: the key exists and its listing matches PATTERN (grep reads it all:
  # with -q it would stop at the first match and, under pipefail, fail a long listing's writer)
  query "$1" /s | grep -iE "$2" >/dev/null
}
gone() { ! w reg query "$1" >/dev/null 2>&1; }
lacks() { # lacks KEY PATTERN: the key's own values do not match PATTERN
  ! query "$1" | grep -qiE "$2"
}
# The client's lines, without Wine's carriage returns.
client() { w wic_read.exe "$@" | tr -d '\r'; }

# What another program keeps under .tqx (the viewer's file type) must outlive our removal.
w reg add 'HKLM\Software\Classes\.tqx' /ve /d TQXViewer.Document /f >/dev/null 2>&1

out="$work/wic"
rm -rf "$out"
mkdir -p "$out/samples" "$out/bad" "$out/read"
cp "$top"/samples/*.tqx "$out/samples/"
# A 5-5-5-1 texture whose every alpha bit is 0: opaque by the one alpha rule, not invisible.
python3 -c 'import struct,sys; sys.stdout.buffer.write(struct.pack("<3I4i", 1, 16, 8, 5, 5, 5, 1) +
  b"".join(struct.pack("<H", (i * 0x0777) & 0x7FFF) for i in range(128)))' >"$out/samples/allclear-5551.tqx"
# Larger than the thumbnails, 4-4-4-4 with alpha varying: their box means and alpha (600 x 300
# fits 256 x 128).
python3 -c 'import struct,sys; sys.stdout.buffer.write(struct.pack("<3I4i", 1, 600, 300, 4, 4, 4, 4) +
  b"".join(struct.pack("<H", (x * 7 + y * 13) & 0xFFFF) for y in range(300) for x in range(600)))' >"$out/samples/large-4444.tqx"
cp "$top"/tests/known-bad/texture/* "$out/bad/"
cp "$bin/tqxwic.dll" "$bin/wic_read.exe" "$bin/thumb_read.exe" "$out/"

echo "== regsvr32 (per machine) and the keys"
check "regsvr32 tqxwic.dll" w regsvr32 /s "$out/tqxwic.dll"
for root in 'HKCR' 'HKLM\Software\Classes'; do
  check "$root decoder class with its path" has "$root\\CLSID\\$clsid\\InprocServer32" 'tqxwic\.dll'
  check "$root threading model Both" has "$root\\CLSID\\$clsid\\InprocServer32" 'ThreadingModel +REG_SZ +Both'
done
check "friendly name" has "HKCR\\CLSID\\$clsid" 'FriendlyName +REG_SZ +TQX Texture Decoder'
check "container format" has "HKCR\\CLSID\\$clsid" 'ContainerFormat +REG_SZ +\{40EBE5BE-9E98-4BA9-8E9D-49C45EA67D00\}'
check "file extension" has "HKCR\\CLSID\\$clsid" 'FileExtensions +REG_SZ +\.tqx'
check "MIME type" has "HKCR\\CLSID\\$clsid" 'MimeTypes +REG_SZ +image/x-tqx'
check "pixel format 24bppBGR" query "HKCR\\CLSID\\$clsid\\Formats\\{6FDDC324-4E03-4BFE-B185-3D77768DC90C}"
check "pixel format 32bppBGRA" query "HKCR\\CLSID\\$clsid\\Formats\\{6FDDC324-4E03-4BFE-B185-3D77768DC90F}"
# The recognition rule's patterns (tqx::SignatureBytePatterns): the first is version 1's head and
# descriptor with a red count of 1..31, the last version 0's head with the extra block's flag 1.
check "pattern 0: version 1, red not 0" has "HKCR\\CLSID\\$clsid\\Patterns\\0" 'Pattern +REG_BINARY +01000000000000000000000001000000000000000000000000000000$'
check "pattern 0 mask: sides, counts" has "HKCR\\CLSID\\$clsid\\Patterns\\0" 'Mask +REG_BINARY +FFFFFFFF0000FFFF0000FFFFE1FFFFFFE0FFFFFFE0FFFFFFE0FFFFFF$'
check "pattern 0 length 28" has "HKCR\\CLSID\\$clsid\\Patterns\\0" 'Length +REG_DWORD +0x1c$'
check "pattern 0 at 0" has "HKCR\\CLSID\\$clsid\\Patterns\\0" 'Position +REG_DWORD +0x0$'
check "pattern 30: version 0, extra block" has "HKCR\\CLSID\\$clsid\\Patterns\\30" 'Pattern +REG_BINARY +00000000000000000000000001000000$'
check "31 patterns" gone "HKCR\\CLSID\\$clsid\\Patterns\\31"
check "decoders' category instance" has "HKCR\\CLSID\\$decoders\\Instance\\$clsid" "CLSID +REG_SZ +$clsid"
check ".tqx PerceivedType image" has 'HKCR\.tqx' 'PerceivedType +REG_SZ +image'
check ".tqx thumbnail handler slot names ours" has "HKCR\\.tqx\\ShellEx\\$thumbslot" "REG_SZ +\\$thumbclsid"
check "thumbnail handler class with its path" has "HKCR\\CLSID\\$thumbclsid\\InprocServer32" 'tqxwic\.dll'
check "thumbnail handler threading model Apartment" has "HKCR\\CLSID\\$thumbclsid\\InprocServer32" 'ThreadingModel +REG_SZ +Apartment'

echo "== samples through WIC against tqxconv"
# Relative paths throughout: the same names on both sides.
cd "$out"
client read $(cd samples && ls *.tqx | sed 's/^/samples\\/') >"$out/samples.txt" || true
cd "$top"
cat "$out/samples.txt"
grep -q '^FAIL' "$out/samples.txt" && failed=1
compare() { # compare DIR FILE: the client's line and picture for one texture tqxconv reads
  local dir=$1 f=$2 name expect
  name=$(basename "$f")
  expect=$("$work/linux/bin/alpha_plane" "$f" "$out/read/$name.alpha")
  "$work/linux/bin/tqxconv" -q -y -o "$out/read/$name.bmp" "$f"
  if ! grep -qE "^ok $name [0-9]+ [0-9]+ $expect\$" "$dir"; then
    echo "FAIL $name: not read as $expect"
    failed=1
  elif ! python3 "$top/tests/wine/ComparePictures.py" "$out/read/$name.pam" "$out/read/$name.bmp" \
      "$out/read/$name.alpha"; then
    failed=1
  fi
}
for f in "$out"/samples/*.tqx; do compare "$out/samples.txt" "$f"; done
check "the decoder's description: name" grep -q '^info FriendlyName=TQX Texture Decoder$' "$out/samples.txt"
check "the decoder's description: extension" grep -q '^info FileExtensions=.tqx$' "$out/samples.txt"
check "the decoder's description: MIME type" grep -q '^info MimeTypes=image/x-tqx$' "$out/samples.txt"
check "the decoder's description: two pixel formats" grep -q '^info PixelFormats=2$' "$out/samples.txt"

echo "== thumbnails through the shell's handler against tqx-thumbnailer"
mkdir -p "$out/thumbs"
thumbs() { # thumbs DIR: thumb_read.exe at 256 on every file of samples\ or bad\
  (cd "$out" && w thumb_read.exe 256 thumbs $(cd "$1" && ls | sed "s/^/$1\\\\/") | tr -d '\r') || true
}
thumb_compare() { # thumb_compare LINES FILE: the handler's thumbnail, or its refusal, as tqx-thumbnailer's
  local lines=$1 f=$2 name
  name=$(basename "$f")
  if "$work/linux/bin/tqx-thumbnailer" -s 256 "$f" "$out/thumbs/$name.png" 2>/dev/null; then
    local type
    type=$(sed -n "s/^ok $name [0-9]* [0-9]* \(argb\|rgb\)\$/\1/p" <<<"$lines")
    if [[ -z "$type" ]]; then
      echo "FAIL $name: no thumbnail from the handler"
      failed=1
    elif ! /usr/bin/python3 "$top/tests/wine/CompareThumbnail.py" "$out/thumbs/$name.pam" "$out/thumbs/$name.png" "$type"; then
      failed=1
    fi
  elif grep -qE "^refused $name 0x8[0-9a-f]{7}\$" <<<"$lines"; then
    echo "ok   $name: no thumbnail, a failing HRESULT"
  else
    echo "FAIL $name: the handler answered what tqx-thumbnailer refuses"
    failed=1
  fi
}
lines=$(thumbs samples)
grep '^FAIL\|^no thumbnail' <<<"$lines" && failed=1
for f in "$out"/samples/*.tqx; do thumb_compare "$lines" "$f"; done
lines=$(thumbs bad)
grep '^FAIL\|^no thumbnail' <<<"$lines" && failed=1
for f in "$out"/bad/*; do thumb_compare "$lines" "$f"; done

echo "== known-bad textures"
cd "$out"
rc=0
w wic_read.exe read $(cd bad && ls | sed 's/^/bad\\/') >"$out/bad.raw" || rc=$?
tr -d '\r' <"$out/bad.raw" >"$out/bad.txt"
cd "$top"
cat "$out/bad.txt"
# 0: all read or refused; 1: a check failed. Anything else is the process dying.
if ((rc > 1)); then echo "FAIL the client ended with $rc on the known-bad files"; failed=1; fi
grep -q '^FAIL' "$out/bad.txt" && failed=1
for f in "$out"/bad/*; do
  name=$(basename "$f")
  if "$work/linux/bin/tqxconv" -q -y -o "$out/read/$name.bmp" "$f" 2>/dev/null &&
      [[ $("$work/linux/bin/alpha_plane" "$f" /dev/null) == unrecognised ]]; then
    # A texture tqxconv reads but whose head the recognition rule refuses (implausible counts):
    # WIC, which picks a decoder by its patterns alone, finds none for it.
    if grep -qE "^refused $name 0x88982f50 " "$out/bad.txt"; then
      echo "ok   $name: no decoder by the recognition rule"
    else
      echo "FAIL $name: WIC took a file the recognition rule refuses"
      failed=1
    fi
  elif "$work/linux/bin/tqxconv" -q -y -o "$out/read/$name.bmp" "$f" 2>/dev/null; then
    compare "$out/bad.txt" "$f"
  elif grep -qE "^refused $name 0x8[0-9a-f]{7} " "$out/bad.txt"; then
    echo "ok   $name refused with a failing HRESULT"
  else
    echo "FAIL $name: not refused cleanly"
    failed=1
  fi
done

echo "== per-user registration"
check "regsvr32 /i:user /n" w regsvr32 /s /n /i:user "$out/tqxwic.dll"
check "HKCU decoder class" has "HKCU\\Software\\Classes\\CLSID\\$clsid\\InprocServer32" 'tqxwic\.dll'
check "HKCU decoders' category instance" query "HKCU\\Software\\Classes\\CLSID\\$decoders\\Instance\\$clsid"
check "regsvr32 /u /i:user /n" w regsvr32 /s /u /n /i:user "$out/tqxwic.dll"
check "HKCU decoder class removed" gone "HKCU\\Software\\Classes\\CLSID\\$clsid"
check "HKCU thumbnail handler class removed" gone "HKCU\\Software\\Classes\\CLSID\\$thumbclsid"
check "HKCU decoders' category keys removed, empty" gone "HKCU\\Software\\Classes\\CLSID\\$decoders"
check "HKCU .tqx removed" gone 'HKCU\Software\Classes\.tqx'
check "machine registration untouched by it" query "HKLM\\Software\\Classes\\CLSID\\$clsid\\InprocServer32"

echo "== regsvr32 /u"
check "regsvr32 /u tqxwic.dll" w regsvr32 /s /u "$out/tqxwic.dll"
check "decoder class removed" gone "HKLM\\Software\\Classes\\CLSID\\$clsid"
check "category instance removed" gone "HKLM\\Software\\Classes\\CLSID\\$decoders\\Instance\\$clsid"
check "thumbnail handler removed" gone "HKLM\\Software\\Classes\\.tqx\\ShellEx"
check "thumbnail handler class removed" gone "HKLM\\Software\\Classes\\CLSID\\$thumbclsid"
check "PerceivedType removed" lacks 'HKLM\Software\Classes\.tqx' PerceivedType
check ".tqx keeps the viewer's file type" has 'HKLM\Software\Classes\.tqx' 'REG_SZ +TQXViewer.Document'
cd "$out"
client read 'samples\gradient-565.tqx' >"$out/after.txt" || true
cd "$top"
check "WIC no longer reads textures" grep -qE '^refused gradient-565.tqx 0x8' "$out/after.txt"

"$(dirname "$wine")/wineserver" -k 2>/dev/null || true
((failed == 0)) && echo "WIC check passed" || echo "WIC check FAILED"
exit "$failed"
