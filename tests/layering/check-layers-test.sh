#!/usr/bin/env bash
# The layer check over a small tree of its own: allowed includes pass, and each kind of forbidden
# include fails with its reason.
set -euo pipefail
check=${1:?usage: check-layers-test.sh path/to/check-layers}
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree"/platform/testing "$tree"/device/tests "$tree"/emulator/tests \
  "$tree"/engine/hdb "$tree"/engine/process
cat >"$tree/README.md" <<'TABLE'
<!-- layers -->
| folder | may include |
|---|---|
| `platform` | |
| `platform/testing` | `platform` |
| `emulator` | `platform` |
| `device` | `platform`, `emulator/Api.h` |
| `engine/hdb` | `device`, `platform` |
| `engine/process` | `engine/hdb`, `device`, `platform` |
<!-- /layers -->
TABLE
printf '#include "platform/Clock.h"\n#include <vector>\n' >"$tree/device/Writer.cpp"
printf '#include "emulator/Api.h"\n#include "FwVersion.h"\n' >"$tree/device/Agent.cpp"
printf '#include "device/tests/Fake.h"\n#include "platform/testing/Rec.h"\n' >"$tree/device/tests/T.cpp"
printf '#include "device/Writer.h"\n' >"$tree/device/tests/Fake.h"
printf '#include "engine/hdb/File.h"\n' >"$tree/engine/process/Download.cpp"
out=$("$check" "$tree" 2>&1) || { echo "allowed tree refused:"; echo "$out"; exit 1; }

fail=0
while IFS='|' read -r file include reason; do
  printf '#include "%s"\n' "$include" >"$tree/$file"
  if out=$("$check" "$tree" 2>&1); then
    echo "accepted: $file including $include"; fail=1
  elif ! grep -qF "$file:1: #include \"$include\": $reason" <<<"$out"; then
    echo "wrong reason for $file including $include:"; echo "$out"; fail=1
  fi
  rm "$tree/$file"
done <<'CASES'
platform/Up.cpp|device/Writer.h|platform may not include device
device/Other.cpp|emulator/Memory.h|device may not include emulator
device/Engine.cpp|engine/Agent.h|a folder the layer table does not list
device/tests/Cross.cpp|emulator/tests/Support.h|another folder's tests
device/Code.cpp|platform/testing/Rec.h|device may not include platform/testing
device/Local.cpp|Writer.h|not qualified from the root
engine/hdb/Up.cpp|engine/process/Download.h|engine/hdb may not include engine/process
CASES
exit $fail
