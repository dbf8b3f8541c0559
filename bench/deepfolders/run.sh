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
cmds=("kestrel-extract=$bin/kestrel extract '$zipfile' -d \"\$out\" --overwrite always")
command -v unzip >/dev/null && cmds+=("unzip=unzip -qo '$zipfile' -d \"\$out\"")
command -v bsdtar >/dev/null && cmds+=("bsdtar=bsdtar -xf '$zipfile' -C \"\$out\"")
command -v 7zz >/dev/null && cmds+=("7zz=7zz x '$zipfile' \"-o\$out\" -y")
compare next_out "${cmds[@]}" > "$data/deep.txt"
printf '%-18s %8s %8s\n' tool wall-s cpu-s
while read -r name w c; do
  printf '%-18s %8.3f %8.3f\n' "$name" "$w" "$c"
done < "$data/deep.txt"
# The item must have arrived: a timing of a failing run would mean nothing.
next_out
"$bin/kestrel" extract "$zipfile" -d "$out" --overwrite always >/dev/null
python3 - "$out" "$depth" <<'PY' ||
import os, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_DIRECTORY)
for _ in range(int(sys.argv[2])):
    nxt = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = nxt
with open(os.open("x.txt", os.O_RDONLY, dir_fd=fd)) as f:
    sys.exit(0 if f.read() == "deep\n" else 1)
PY
  { echo "deepfolders bench: the item was not extracted" >&2; exit 1; }
echo "kestrel extracted the item intact"
