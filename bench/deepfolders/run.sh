#!/usr/bin/env bash
# bench/deepfolders/run.sh BUILD -- "kestrel extract" of one item below 30,000 nested folders
# (DEPTH overrides), against the peer tools that are installed: medians of RUNS (default 3)
# timings. The walk to an item's folder must stay linear in the path's length.
#
# The archive (one file "d/d/.../x.txt", made by Python's zipfile) is cached in BUILD/bench-data.
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
runs=${RUNS:-3}
depth=${DEPTH:-30000}
bin="$build/bin"
data="$build/bench-data"
mkdir -p "$data"
command -v python3 >/dev/null || { echo "deepfolders bench: python3 is missing" >&2; exit 1; }
[ -x "$bin/kestrel" ] || { echo "deepfolders bench: build kestrel first" >&2; exit 1; }

# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
zipfile="$data/deep-$depth.zip"
if [ ! -f "$zipfile" ]; then
  python3 - "$zipfile" "$depth" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1] + ".tmp", "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("d/" * int(sys.argv[2]) + "x.txt", "deep\n")
PY
  mv "$zipfile.tmp" "$zipfile"
fi
echo "one item below $depth folders ($(du -b "$zipfile" | cut -f1) bytes zipped)"

outroot=${EXTRACT_TO:-/dev/shm}
[ -d "$outroot" ] && [ -w "$outroot" ] || outroot="$data"
outs=$(mktemp -d "$outroot/kestrel-deep.XXXXXX")
trap 'rm -rf "$outs"' EXIT
seq_no=0
next_out() {
  [ -n "${out:-}" ] && rm -rf "$out"
  seq_no=$((seq_no + 1)); export out="$outs/$seq_no"; mkdir -p "$out"
}
# Peers may refuse such a depth; "|| true" keeps their timings, and each tool's result is checked
# below, so a fast failure shows as one.
cmds=("kestrel-extract=$bin/kestrel extract '$zipfile' -d \"\$out\" --overwrite always")
command -v unzip >/dev/null && cmds+=("unzip=unzip -qo '$zipfile' -d \"\$out\" || true")
command -v bsdtar >/dev/null && cmds+=("bsdtar=bsdtar -xf '$zipfile' -C \"\$out\" || true")
command -v 7zz >/dev/null && cmds+=("7zz=7zz x '$zipfile' \"-o\$out\" -y || true")
compare next_out "${cmds[@]}" > "$data/deep.txt"

# Whether the item arrived intact below $out (walked with descriptors: the path is too long for
# one system call).
arrived() {
  python3 - "$out" "$depth" <<'PY'
import os, sys
try:
    fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
    for _ in range(int(sys.argv[2])):
        nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
        os.close(fd)
        fd = nxt
    with open(os.open("x.txt", os.O_RDONLY, dir_fd=fd)) as f:
        sys.exit(0 if f.read() == "deep\n" else 1)
except OSError:
    sys.exit(1)
PY
}
printf '%-18s %8s %8s %s\n' tool wall-s cpu-s result
i=0
while read -r name w c; do
  next_out
  sh -c "${cmds[$i]#*=}" </dev/null >/dev/null 2>&1 || true
  if arrived; then result=intact; else result=FAILED; fi
  printf '%-18s %8.3f %8.3f %s\n' "$name" "$w" "$c" "$result"
  i=$((i + 1))
done < "$data/deep.txt"
