#!/usr/bin/env bash
# bench/targets/run.sh BUILD -- the speed and memory goals of the tool, side by side in one run.
# Every command of a table is timed once per round, in turn, so that load from elsewhere on the
# machine falls on all of them alike; the figures are medians of RUNS (default 5) rounds. Each
# goal prints as a ratio next to its limit. Nothing here passes or fails a build: on a busy
# machine the wall times drift, so the processor times are printed beside them, and the load
# average at the start and the end of the run.
#
# Inputs (built once, cached in BUILD/bench-data): the extraction corpus zipped by Info-ZIP zip,
# the same tree zipped with AES-256 by 7-Zip and with traditional encryption by zip -P, and the
# 100,000-item listing archive of bench/listing.
set -euo pipefail
# shellcheck source=bench/common.sh
. "$(dirname "$0")/../common.sh"
bench_init "${1:-build}" 5
pw=benchmark-password
require targets zip unzip bsdtar 7zz python3 bc /usr/bin/time bin/kestrel

zipfile="$data/corpus.zip"
aes="$data/corpus-aes256.zip"
zc="$data/corpus-zipcrypto.zip"
many="$data/listing-100k.zip"
ensure_corpus_zip plain "$zipfile"
ensure_corpus_zip aes256 "$aes"
ensure_corpus_zip zipcrypto "$zc"
ensure_listing_archive "$many"

# Every timed command must succeed: a refused password or a damaged input would make its time
# meaningless.
"$bin/kestrel" test "$zipfile" >/dev/null
"$bin/kestrel" test "$aes" -P "$pw" >/dev/null
"$bin/kestrel" test "$zc" -P "$pw" >/dev/null
cat "$zipfile" "$aes" "$zc" "$many" >/dev/null # warm the page cache

rt=""
if [ "${BENCH_RT:-0}" = 1 ]; then
  chrt -f 10 true 2>/dev/null || { echo "targets bench: BENCH_RT=1 needs chrt -f (root)" >&2; exit 1; }
  rt="chrt -f 10 "
fi
cores=$(nproc)
echo "corpus: $(unzip -Z1 "$zipfile" | wc -l) items, $(stat -c %s "$zipfile") bytes zipped; $cores cores;" \
  "$("$bin/kestrel" --version)"
echo "load average at the start: $(cut -d' ' -f1-3 /proc/loadavg)$([ -n "$rt" ] && echo "; timed commands at real-time priority (BENCH_RT=1)")"

# value NAME COLUMN FILE: a median from compare's output (column 2: wall, 3: processor time).
value() { awk -v n="$1" -v c="$2" '$1 == n {print $c}' "$3"; }
# goal TEXT RATIO LIMIT: one line of the summary.
goals=()
goal() {
  local verdict=met
  [ "$(echo "$2 <= $3" | bc -l)" = 1 ] || verdict=MISSED
  goals+=("$(printf '%-58s %6s  (limit %s)  %s' "$1" "$2" "$3" "$verdict")")
}
table() {
  printf '%-22s %8s %8s\n' tool wall-s cpu-s
  while read -r name w c; do printf '%-22s %8.3f %8.3f\n' "$name" "$w" "$c"; done < "$1"
}

echo
echo "== test: every item decoded and checked, nothing written; medians of $runs rounds"
limits=()
[ -x "$bin/zlib_limit" ] && limits+=("zlib-limit=${rt}$bin/zlib_limit '$zipfile'")
[ -x "$bin/isal_limit" ] && limits+=("isal-limit=${rt}$bin/isal_limit '$zipfile'")
compare : "${limits[@]}" "kestrel-test-1t=${rt}$bin/kestrel test '$zipfile' --threads 1" \
  "kestrel-test=${rt}$bin/kestrel test '$zipfile'" "bsdtar-xOf=${rt}bsdtar -xOf '$zipfile' >/dev/null" \
  "7zz-t=${rt}7zz t '$zipfile'" > "$data/targets-test.txt"
table "$data/targets-test.txt"
f="$data/targets-test.txt"
goal "test --threads 1, processor time / bsdtar's" \
  "$(ratio "$(value kestrel-test-1t 3 "$f")" "$(value bsdtar-xOf 3 "$f")")" 0.50
goal "test, all cores, wall / bsdtar's" "$(ratio "$(value kestrel-test 2 "$f")" "$(value bsdtar-xOf 2 "$f")")" 0.35
goal "test, all cores, wall / 7zz t's" "$(ratio "$(value kestrel-test 2 "$f")" "$(value 7zz-t 2 "$f")")" 0.30

echo
echo "== extract into a fresh folder; medians of $runs rounds"
# In memory (/dev/shm, or EXTRACT_TO) where possible: on disk, the file system's bookkeeping of
# the inodes freed by the last round's removal weighs on whichever tool runs next.
outroot=${EXTRACT_TO:-/dev/shm}
[ -d "$outroot" ] && [ -w "$outroot" ] || outroot="$data"
outs=$(mktemp -d "$outroot/kestrel-targets.XXXXXX")
trap 'rm -rf "$outs"' EXIT
echo "(into $outs)"
seq_no=0
next_out() {
  [ -n "${out:-}" ] && rm -rf "$out"
  seq_no=$((seq_no + 1)); export out="$outs/$seq_no"; mkdir -p "$out"; sync
  # The kernel frees a removed tree's inodes and pages after rm returns; a pause keeps that work
  # off the next command's time (otherwise it takes a core from whichever tool comes next).
  sleep 1
}
compare next_out "kestrel-extract-1t=${rt}$bin/kestrel extract '$zipfile' -d \"\$out\" --overwrite always --threads 1" \
  "kestrel-extract=${rt}$bin/kestrel extract '$zipfile' -d \"\$out\" --overwrite always" \
  "bsdtar-xf=${rt}bsdtar -xf '$zipfile' -C \"\$out\"" "7zz-x=${rt}7zz x '$zipfile' \"-o\$out\" -y" \
  "unzip-o=${rt}unzip -qo '$zipfile' -d \"\$out\"" > "$data/targets-extract.txt"
rm -rf "$out"
table "$data/targets-extract.txt"
f="$data/targets-extract.txt"
fastest=$(awk '$1 !~ /^kestrel/ {print $2}' "$f" | sort -g | head -1)
goal "extract, all cores, wall / the fastest peer's" "$(ratio "$(value kestrel-extract 2 "$f")" "$fastest")" 0.60

echo
echo "== encrypted test runs (AES-256 by 7-Zip, traditional by zip -P); medians of $runs rounds"
compare : "kestrel-test-aes=${rt}$bin/kestrel test '$aes' -P '$pw'" "7zz-t-aes=${rt}7zz t -p'$pw' '$aes'" \
  "kestrel-test-zc=${rt}$bin/kestrel test '$zc' -P '$pw'" \
  "bsdtar-xOf-zc=${rt}bsdtar -xOf '$zc' --passphrase '$pw' >/dev/null" > "$data/targets-crypt.txt"
table "$data/targets-crypt.txt"
f="$data/targets-crypt.txt"
goal "AES-256 test, wall / 7zz t's" "$(ratio "$(value kestrel-test-aes 2 "$f")" "$(value 7zz-t-aes 2 "$f")")" 0.45
goal "traditional encryption test, wall / bsdtar's" \
  "$(ratio "$(value kestrel-test-zc 2 "$f")" "$(value bsdtar-xOf-zc 2 "$f")")" 0.60

echo
echo "== list of 100,000 items; medians of $runs rounds"
compare : "kestrel-list=${rt}$bin/kestrel list '$many'" "unzip-Z1=${rt}unzip -Z1 '$many'" > "$data/targets-list.txt"
table "$data/targets-list.txt"
f="$data/targets-list.txt"
goal "list of 100,000 items, wall / unzip -Z1's" \
  "$(ratio "$(value kestrel-list 2 "$f")" "$(value unzip-Z1 2 "$f")")" 0.30

# peak KIND COMMAND...: the largest resident set (KiB) over the rounds.
peak() {
  local most=0 m
  for _ in $(seq "$runs"); do
    m=$(/usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1)
    [ "$m" -gt "$most" ] && most=$m
  done
  echo "$most"
}
echo
echo "== peak memory (largest resident set of $runs runs)"
p1=$(peak "$bin/kestrel" test "$zipfile" --threads 1)
p2=$(peak "$bin/kestrel" test "$zipfile" --threads 2)
pl=$(peak "$bin/kestrel" list "$many")
echo "kestrel test --threads 1: $p1 KiB; --threads 2: $p2 KiB; kestrel list (100,000 items): $pl KiB"
goal "peak of test --threads 1, MiB" "$(echo "scale=2; $p1 / 1024" | bc -l)" 16
goal "peak of test --threads 2, MiB" "$(echo "scale=2; $p2 / 1024" | bc -l)" 24
goal "peak of list (100,000 items), MiB" "$(echo "scale=2; $pl / 1024" | bc -l)" 48

echo
echo "== goals (ratios of medians; load average at the end: $(cut -d' ' -f1-3 /proc/loadavg))"
printf '%s\n' "${goals[@]}"
