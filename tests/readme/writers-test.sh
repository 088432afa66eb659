#!/usr/bin/env bash
# The README's "Writers" lines, run as they stand on a folder of their own, plug writers as they
# leave the factory: each one's application area at the sector the installation's boot header names.
set -euo pipefail
readme=${1:?usage: writers-test.sh README.md BIN-DIR BOOT-HEADER}
bin=$(cd "${2:?usage: writers-test.sh README.md BIN-DIR BOOT-HEADER}" && pwd)
header=${3:?usage: writers-test.sh README.md BIN-DIR BOOT-HEADER}
root=$(mktemp -d)
trap 'rm -rf "$root"' EXIT

# The indented lines of the section, with the release tree's bin/ and the example folder replaced.
lines=$(awk '/^## /{inside = ($0 == "## Writers")} inside && /^    /{sub(/^    /, ""); print}' "$readme")
[ -n "$lines" ] || { echo "no command lines under ## Writers in $readme"; exit 1; }
script=$root/lines.sh
printf '%s\n' "$lines" | sed -e "s|build/release/bin/|$bin/|g" -e "s|^export FUSEWRIGHT_EMULATOR=.*|export FUSEWRIGHT_EMULATOR=$root/writers|" >"$script"
grep -q "FUSEWRIGHT_EMULATOR=$root/writers" "$script" || { echo "the lines name no emulator folder:"; cat "$script"; exit 1; }
(cd "$root" && bash -e "$script" >/dev/null) || { echo "the README's lines failed:"; cat "$script"; exit 1; }

sector=$(od -An -tu4 -j272 -N4 "$header" | tr -d ' ')
want=$(printf 'offset=0x%08X' "$sector")
serials=$(FUSEWRIGHT_EMULATOR=$root/writers "$bin/writer-emulator" list | cut -f1)
[ -n "$serials" ] || { echo "the README's lines plug no writer"; exit 1; }
status=0
for serial in $serials; do
  shown=$(FUSEWRIGHT_EMULATOR=$root/writers "$bin/writer-emulator" show "$serial")
  if ! grep -qx "$want" <<<"$shown"; then
    echo "writer $serial is not plugged as it leaves the factory (want $want):"
    echo "$shown"
    status=1
  fi
done
exit $status
