#!/usr/bin/env bash
# The listing scripts/test takes of the shared folders before and after the tests: every kind of
# change a test could make there shows, whatever it does to the times, while a hard link to a file
# (the tests' own way to use a program) and a changed change time do not.
set -euo pipefail
listing=${1:?usage: tree-listing-test.sh path/to/tree-listing}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

make_tree() {
  rm -rf "$work/tree"
  mkdir -p "$work/tree/bin/sub" "$work/tree/bin/CMakeFiles"
  printf 'program\n' >"$work/tree/bin/prog"
  chmod 755 "$work/tree/bin/prog"
  printf 'data\n' >"$work/tree/bin/sub/data.ini"
  ln -s prog "$work/tree/bin/link"
  printf 'x\n' >"$work/tree/bin/CMakeFiles/build.log"
  touch -d '2020-01-01 00:00' "$work/tree/bin/prog" "$work/tree/bin/sub/data.ini"
}

fail=0
check() {  # name, expected (changed|same), change command
  local name=$1 expected=$2 change=$3
  make_tree
  "$listing" "$work/tree/bin" >"$work/before"
  (cd "$work/tree/bin" && eval "$change")
  "$listing" "$work/tree/bin" >"$work/after"
  if cmp -s "$work/before" "$work/after"; then got=same; else got=changed; fi
  if [ "$got" != "$expected" ]; then
    echo "$name: the listing is $got, expected $expected"; fail=1
  fi
}

keep_time='touch -d "2020-01-01 00:00"'
check "content rewritten with its old time" changed "printf 'prograM\n' >prog; $keep_time prog"
check "size changed with its old time" changed "printf 'program!\n' >prog; $keep_time prog"
check "mode changed" changed "chmod 700 prog"
check "file added" changed "printf 'new\n' >sub/new.ini"
check "file removed" changed "rm sub/data.ini"
check "file renamed" changed "mv sub/data.ini sub/Data.ini"
check "file replaced by a link" changed "rm sub/data.ini; ln -s ../prog sub/data.ini"
check "link retargeted" changed "ln -sfn sub/data.ini link"
check "folder added" changed "mkdir sub/more"
check "hard link from outside" same "ln prog '$work/hard'"
check "change time only" same "chmod 700 prog; chmod 755 prog"
check "build output under CMakeFiles" same "printf 'y\n' >CMakeFiles/build.log"
# Another owner can be given only by root; another group by a member of two groups.
if [ "$(id -u)" -eq 0 ]; then
  check "owner changed" changed "chown 1 prog"
else
  other=$(id -G | tr ' ' '\n' | grep -vx "$(id -g)" | head -n 1 || true)
  if [ -n "$other" ]; then
    check "group changed" changed "chgrp $other prog"
  else
    echo "skipped: an owner change needs root or a second group"
  fi
fi
exit $fail
