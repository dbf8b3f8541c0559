#!/usr/bin/env bash
# bench/hostile/run.sh BUILD -- what hostile archives cost: the recovery scan over 32 MB of local
# header signatures (goal: under 2 s), the memory peak of listing an archive of about 197 MB whose
# central headers are full of empty extra blocks (goal: at most 2.5 x its directory + 32 MB), and
# testing a 1,900-header nested bomb (one item's data gets through, the rest fail). Figures come
# from /usr/bin/time -v; peers run on the same inputs where they accept them.
#
# The inputs are written once by make_hostile into BUILD/bench-data/hostile.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
bin="$build/bin"
data="$build/bench-data/hostile"
for t in "$bin/kestrel" "$bin/make_hostile"; do
  [ -x "$t" ] || { echo "hostile bench: build kestrel and make_hostile first" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "hostile bench: /usr/bin/time is missing" >&2; exit 1; }
mkdir -p "$data"
[ -f "$data/empty_extra_blocks_197mb.zip" ] || "$bin/make_hostile" "$data" --bench

# measure NAME COMMAND...: wall seconds, peak resident KiB and exit status of one run.
measure() {
  local name=$1; shift
  local f; f=$(mktemp)
  local rc=0
  /usr/bin/time -v -o "$f" "$@" >/dev/null 2>&1 || rc=$?
  local wall peak
  wall=$(awk -F': ' '/Elapsed \(wall clock\)/ {n=split($2,p,":"); s=0; for(i=1;i<=n;i++) s=s*60+p[i]; print s}' "$f")
  peak=$(awk -F': ' '/Maximum resident set size/ {print $2}' "$f")
  rm -f "$f"
  printf '%-34s %8.2f s %10s KiB  exit %s\n' "$name" "$wall" "$peak" "$rc"
}

sig="$data/signatures_32mb.zip"
blocks="$data/empty_extra_blocks_197mb.zip"
bomb="$data/nested_header_bomb_1900.zip"
cat "$sig" "$blocks" "$bomb" > /dev/null # warm the page cache

echo "== recovery scan: $(du -b "$sig" | cut -f1) bytes of local header signatures (goal < 2 s, exit 2)"
measure "kestrel test" "$bin/kestrel" test "$sig"
command -v unzip >/dev/null && measure "unzip -tqq" unzip -tqq "$sig"
command -v bsdtar >/dev/null && measure "bsdtar -tf" bsdtar -tf "$sig"

size=$(du -b "$blocks" | cut -f1)
dir=$(python3 - "$blocks" <<'PY'
import struct, sys
data = open(sys.argv[1], "rb")
data.seek(-22, 2)
end = data.read(22)
print(struct.unpack("<I", end[12:16])[0])
PY
)
goal=$(( (dir * 5 / 2 + 32 * 1024 * 1024) / 1024 ))
echo
echo "== empty extra blocks: $size bytes, directory $dir bytes (goal: peak <= $goal KiB)"
measure "kestrel list" "$bin/kestrel" list "$blocks"
measure "kestrel test" "$bin/kestrel" test "$blocks"
command -v unzip >/dev/null && measure "unzip -l" unzip -l "$blocks"
command -v bsdtar >/dev/null && measure "bsdtar -tf" bsdtar -tf "$blocks"

echo
echo "== nested header bomb: $(du -b "$bomb" | cut -f1) bytes, 1,900 items sharing 1 MiB of data"
measure "kestrel test" "$bin/kestrel" test "$bomb"
