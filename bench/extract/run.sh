#!/usr/bin/env bash
# bench/extract/run.sh BUILD -- "kestrel test" and "kestrel extract" against the bare decoders
# (zlib alone; ISA-L alone where the build has it) and the peer tools on one corpus, in one run:
# medians of RUNS (default 5) timings, shown as ratios. "kestrel test" runs with each decoder
# (KESTREL_INFLATER) on one thread, and with the tool's default decoder and thread count (one per
# processor core); "kestrel extract" with one thread and with the default.
#
# The corpus (about 220 MB: /usr/include plus the largest shared libraries of the machine, zipped by
# Info-ZIP zip at level 6) is built once and cached in BUILD/bench-data.
set -euo pipefail
# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_init "${1:-build}" 5
require extract zip bsdtar 7zz unzip python3 /usr/bin/time bin/kestrel bin/zlib_limit

zipfile="$data/corpus.zip"
ensure_corpus_zip plain "$zipfile"
items=$(unzip -Z1 "$zipfile" | wc -l)
echo "corpus: $(du -b "$zipfile" | cut -f1) bytes zipped, $(du -sb "$data/src" 2>/dev/null | cut -f1) bytes plain, $items items"

cat "$zipfile" > /dev/null # warm the page cache
echo
echo "== test (decompress and check every item, nothing written); medians of $runs rounds"
isal=()
if [ -x "$bin/isal_limit" ]; then
  isal=("isal-limit=$bin/isal_limit '$zipfile'"
        "kestrel-test-isal=KESTREL_INFLATER=isa-l $bin/kestrel test '$zipfile' --threads 1")
fi
compare : "zlib-limit=$bin/zlib_limit '$zipfile'" \
  "kestrel-test-zlib=KESTREL_INFLATER=zlib $bin/kestrel test '$zipfile' --threads 1" \
  "${isal[@]}" "kestrel-test=$bin/kestrel test '$zipfile'" \
  "bsdtar-xOf=bsdtar -xOf '$zipfile' >/dev/null" "7zz-t=7zz t '$zipfile'" \
  "unzip-tqq=unzip -tqq '$zipfile'" > "$data/test.txt"
read -r _ lw lc < <(head -1 "$data/test.txt")
read -r bw bc < <(awk '$1 == "bsdtar-xOf" {print $2, $3}' "$data/test.txt")
echo "(ratios: to the zlib loop, and to bsdtar)"
printf '%-18s %8s %8s %10s %10s %11s %11s\n' tool wall-s cpu-s wall/zlib cpu/zlib wall/bsdtar cpu/bsdtar
while read -r name w c; do
  printf '%-18s %8.3f %8.3f %10s %10s %11s %11s\n' "$name" "$w" "$c" "$(ratio "$w" "$lw")" "$(ratio "$c" "$lc")" \
    "$(ratio "$w" "$bw")" "$(ratio "$c" "$bc")"
done < "$data/test.txt"
peak1=$(/usr/bin/time -f %M "$bin/kestrel" test "$zipfile" --threads 1 2>&1 >/dev/null | tail -1)
peak=$(/usr/bin/time -f %M "$bin/kestrel" test "$zipfile" 2>&1 >/dev/null | tail -1)
echo "peak memory of kestrel test: $peak1 KiB with one thread, $peak KiB with $(nproc)"

echo
echo "== extract into a fresh folder; medians of $runs rounds"
# Every command writes into a folder of its own. The folders lie in memory (/dev/shm, or
# EXTRACT_TO) so that the file system's own bookkeeping does not drown the tools' differences: on
# ext4, inodes freed in the last minutes are skipped one by one when new ones are allocated, so
# on disk every run after a deletion of the last run's output is slower by seconds, whoever runs.
# On a disk target the folders are therefore removed only after the last round.
outroot=${EXTRACT_TO:-/dev/shm}
[ -d "$outroot" ] && [ -w "$outroot" ] || outroot="$data"
outs=$(mktemp -d "$outroot/kestrel-bench.XXXXXX")
in_memory=0
[ "$(stat -f -c %T "$outs")" = tmpfs ] && in_memory=1
echo "(extracting into $outs, $( [ $in_memory = 1 ] && echo in memory || echo on disk))"
seq_no=0
next_out() {
  [ "$in_memory" = 1 ] && [ -n "${out:-}" ] && rm -rf "$out"
  seq_no=$((seq_no + 1)); export out="$outs/$seq_no"; mkdir -p "$out"; sync
  # The kernel frees a removed tree's inodes and pages after rm returns; a pause keeps that work
  # off the next command's time (otherwise it takes a core from whichever tool comes next).
  sleep 1
}
compare "next_out" "cp-r(write-limit)=cp -r '$data/src' \"\$out/src\"" \
  "kestrel-extract-1t=$bin/kestrel extract '$zipfile' -d \"\$out\" --overwrite always --threads 1" \
  "kestrel-extract=$bin/kestrel extract '$zipfile' -d \"\$out\" --overwrite always" \
  "bsdtar-xf=bsdtar -xf '$zipfile' -C \"\$out\"" "7zz-x=7zz x '$zipfile' \"-o\$out\" -y" \
  "unzip-o=unzip -qo '$zipfile' -d \"\$out\"" > "$data/extract.txt"
read -r _ _ _ < <(head -1 "$data/extract.txt")
kw=$(awk '$1 == "kestrel-extract" {print $2}' "$data/extract.txt")
printf '%-18s %8s %8s %12s\n' tool wall-s cpu-s wall/kestrel
while read -r name w c; do
  printf '%-18s %8.3f %8.3f %12s\n' "$name" "$w" "$c" "$(ratio "$w" "$kw")"
done < "$data/extract.txt"
rm -rf "$outs"
