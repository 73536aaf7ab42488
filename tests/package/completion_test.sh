#!/usr/bin/env bash
# Drives the bash completion of tqxconv as bash-completion would: COMP_WORDS, COMP_CWORD, COMP_LINE
# and COMP_POINT set for a command line, then the completion function, then COMPREPLY read back.
#   completion_test.sh TQXCONV COMPLETION_FILE
set -uo pipefail
tqxconv=$(realpath "$1")
completion=$(realpath "$2")

if [[ ! -f /usr/share/bash-completion/bash_completion ]]; then
  echo "bash-completion is not installed" >&2
  exit 1
fi
# shellcheck source=/dev/null
source /usr/share/bash-completion/bash_completion
# shellcheck source=/dev/null
source "$completion"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/sub" "$dir/other dir"
touch "$dir/a.tqx" "$dir/B.TQX" "$dir/c.bmp" "$dir/D.PNG" "$dir/e.png" "$dir/notes.txt"
cd "$dir" || exit 1

failures=0
# complete LINE: the sorted completions offered at the end of LINE.
complete_line() {
  COMP_LINE=$1
  COMP_POINT=${#COMP_LINE}
  read -r -a COMP_WORDS <<<"$COMP_LINE"
  [[ $COMP_LINE == *" " ]] && COMP_WORDS+=("")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _tqxconv tqxconv "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd ' '
}

expect() {
  local line=$1 want=$2 got
  got=$(complete_line "$line")
  if [[ $got != "$want" ]]; then
    echo "FAIL: '$line' completed to [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

# Every option of --help is offered after "-", and nothing else.
help_options=$("$tqxconv" --help | sed -n '/^Options:/,/^$/p' | grep -oE '^  (-[a-zA-Z]|--[a-z0-9-]+)' |
  tr -d ' ' | LC_ALL=C sort | paste -sd ' ')
[[ -n $help_options ]] || { echo "FAIL: no options read from tqxconv --help"; exit 1; }
expect "tqxconv -" "$help_options"

# Cases: a command line (a trailing space starts a new word) and what it completes to.
expect "tqxconv --fo" "--format"
expect "tqxconv --ver" "--version --version0"
expect "tqxconv --format " "bmp png"
expect "tqxconv --format=p" "png"
expect "tqxconv --format png --png-level " "1 2 3 4 5 6 7 8 9"
expect "tqxconv -r --encode " "4-4-4-4 5-5-5-1 5-6-5-0"
expect "tqxconv --encode=5-5" "5-5-5-1"
# Paths: textures (either case) and folders; with --encode the images; -d takes folders only.
expect "tqxconv " "B.TQX a.tqx other dir sub"
expect "tqxconv -y -j 2 " "B.TQX a.tqx other dir sub"
expect "tqxconv a.tqx " "B.TQX a.tqx other dir sub"
expect "tqxconv --encode 5-6-5-0 " "D.PNG c.bmp e.png other dir sub"
expect "tqxconv --encode=4-4-4-4 -r " "D.PNG c.bmp e.png other dir sub"
expect "tqxconv -d " "other dir sub"
expect "tqxconv -d s" "sub"
expect "tqxconv -r -d out s" "sub"
# --check: the texture first, then the image.
expect "tqxconv --check " "B.TQX a.tqx other dir sub"
expect "tqxconv --check a.tqx " "D.PNG c.bmp e.png other dir sub"
# After "--" even a word with a dash is a path.
expect "tqxconv -- " "B.TQX a.tqx other dir sub"
expect "tqxconv --help " ""

if ((failures)); then
  echo "$failures completion case(s) failed"
  exit 1
fi
echo "all completion cases passed"
