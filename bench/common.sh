# bench/common.sh -- sourced by the benchmark scripts that time whole programs against peers.
# The functions expect $data (the folder of cached inputs), $runs (rounds) and, where they use
# them, $bin (the build's programs) and $pw (the password of the encrypted inputs) to be set.
# shellcheck shell=bash disable=SC2154 # data, runs and pw come from the sourcing script

# bench_init BUILD RUNS: the build under test (build, its programs in bin) and the folder of cached
# inputs (data, made here); runs is $RUNS where the caller set it, else RUNS.
bench_init() {
  build=$(cd "$1" && pwd)
  bin="$build/bin"
  data="$build/bench-data"
  runs=${RUNS:-$2}
  mkdir -p "$data"
}

# require NAME TOOL...: stops the NAME bench with a message when a TOOL is not on the PATH; a
# TOOL written bin/PROGRAM is a program of the build under test ($bin).
require() {
  local name=$1 t
  shift
  for t in "$@"; do
    case $t in
      bin/*) [ -x "$bin/${t#bin/}" ] || { echo "$name bench: build ${t#bin/} first" >&2; exit 1; } ;;
      *) command -v "$t" >/dev/null || { echo "$name bench: $t is missing (make deps-bench)" >&2; exit 1; } ;;
    esac
  done
}

# The corpus tree, built once in $data/src: /usr/include plus the largest shared libraries of
# the machine below 40 MB, until the tree holds about 220 MB.
ensure_corpus_tree() {
  local src="$data/src"
  [ -d "$src/include" ] && return 0
  echo "building the corpus tree (once) ..."
  rm -rf "$src"
  mkdir -p "$src/libs"
  cp -rL /usr/include "$src/include" 2>/dev/null || true
  local total lib
  total=$(du -sb "$src" | cut -f1)
  for lib in $(find /usr/lib/x86_64-linux-gnu /usr/lib -maxdepth 1 -name '*.so*' -type f -size -40M -printf '%s %p\n' 2>/dev/null |
               sort -rn | awk '{print $2}'); do
    [ "$total" -ge 230000000 ] && break
    cp "$lib" "$src/libs/" && total=$((total + $(stat -c %s "$lib")))
  done
}

# The corpus tree zipped once into PATH: KIND is plain (zip -6), aes256 (7-Zip's AES-256) or
# zipcrypto (zip -P, traditional encryption); the encrypted ones use the password $pw.
ensure_corpus_zip() {
  local kind=$1 out=$2
  [ -f "$out" ] && return 0
  ensure_corpus_tree
  echo "zipping the corpus ($kind, once) ..."
  case $kind in
    plain) (cd "$data/src" && zip -q -r -6 "$out.tmp.zip" include libs) ;;
    aes256) (cd "$data/src" && 7zz a -bd -bso0 -tzip -mx=5 -mem=AES256 -p"$pw" "$out.tmp.zip" include libs) ;;
    zipcrypto) (cd "$data/src" && zip -q -r -6 -P "$pw" "$out.tmp.zip" include libs) ;;
    *) echo "ensure_corpus_zip: unknown kind $kind" >&2; return 1 ;;
  esac
  mv "$out.tmp.zip" "$out"
}

# The listing archive, made once in PATH by Python's zipfile: 100,000 stored items
# d000/file000000.txt ... d099/file099999.txt (Zip64 end records past 65,535 items).
ensure_listing_archive() {
  local out=$1
  [ -s "$out" ] && return 0
  echo "making $out (once) ..."
  python3 - "$out" <<'PY'
import os, sys, zipfile
with zipfile.ZipFile(sys.argv[1] + ".tmp", "w", zipfile.ZIP_STORED) as z:
    for i in range(100000):
        name = "d%03d/file%06d.txt" % (i // 1000, i)
        z.writestr(name, name.encode())
os.replace(sys.argv[1] + ".tmp", sys.argv[1])
PY
}

# One timing of "$@": wall-clock and CPU (user + system of the command and its children)
# seconds, "WALL CPU", to the tenth of a millisecond: GNU time's 10 ms steps were as large as a
# third of the fastest commands (a listing takes 20 to 50 ms).
timing() {
  python3 -c '
import resource, subprocess, sys, time
before = resource.getrusage(resource.RUSAGE_CHILDREN)
start = time.perf_counter()
subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
wall = time.perf_counter() - start
after = resource.getrusage(resource.RUSAGE_CHILDREN)
cpu = after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime
print(f"{wall:.4f} {cpu:.4f}")' "$@"
}
median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

# Round-robin: every round times each command once, so that load from elsewhere on the machine
# falls on all of them alike. compare PREP NAME=COMMAND...: PREP is evaluated untimed before each
# command (":" for nothing). Prints "NAME WALL CPU" (medians) per command.
compare() {
  local prep=$1; shift
  local dir; dir=$(mktemp -d)
  local cmd i
  for _ in $(seq "$runs"); do
    i=0
    for cmd in "$@"; do
      eval "$prep"
      timing sh -c "${cmd#*=}" >> "$dir/$i"
      i=$((i + 1))
    done
  done
  i=0
  for cmd in "$@"; do
    echo "${cmd%%=*} $(cut -d' ' -f1 "$dir/$i" | median) $(cut -d' ' -f2 "$dir/$i" | median)"
    i=$((i + 1))
  done
  rm -rf "$dir"
}
