#!/usr/bin/env bash
# The console cases of windows_tests, and kestrel.exe on a real console: Wine runs each program
# on a pseudo-terminal (script), which it presents to the program as its console. kestrel.exe
# lists names outside the console's code page, asks its overwrite questions there and reads a
# password without echo, each answered by typing. Exit 77 (skipped) when script(1) is missing.
#   $1: the Wine runner, $2: windows_tests.exe, $3: kestrel.exe, $4: the command-line fixtures,
#   $5: the encrypted fixtures
#
# Every program on the console has STEP_LIMIT seconds (each takes a few). Now and then a Wine
# client started on a pseudo-terminal hangs before the program prints anything, and every client
# started after it hangs too until it is ended: a step that hangs is shown with its typescript,
# its processes are ended, and it runs once more from its start; a step that hangs twice fails
# the test.
set -uo pipefail
RUN=$1 TESTS=$2 KESTREL=$3 FIXTURES=$4 ENCRYPTED=$5
STEP_LIMIT=${STEP_LIMIT:-60}
command -v script >/dev/null || { echo "skipped: script is missing"; exit 77; }
WORK=$(mktemp -d /tmp/ks-console.XXXXXX)
trap 'rm -rf "$WORK"' EXIT
# Wine shows a console's characters on the terminal in the locale's encoding.
export LC_ALL=C.UTF-8
on_console() { # $1: typescript, rest: the command; what is typed comes on standard input
  local log=$1 spid child t; shift
  # Started in the background with standard input passed on explicitly (a background command
  # would otherwise read /dev/null), so that the step can be ended when it hangs.
  script -qfec "$(printf '%q ' "$@")" "$log" >/dev/null 2>&1 <&0 &
  spid=$!
  for ((t = 0; t < STEP_LIMIT * 10; t++)); do
    kill -0 "$spid" 2>/dev/null || { wait "$spid"; return; }
    sleep 0.1
  done
  # Hung: every process of the step's terminal session goes (script starts the command as the
  # leader of a session of its own; a Wine server freed of its hung clients serves new ones),
  # then script itself.
  for child in $(pgrep -P "$spid"); do pkill -KILL -s "$child"; done
  kill -KILL "$spid" 2>/dev/null
  wait "$spid" 2>/dev/null
  echo "$log" >> "$WORK/hung"
  return 124
}
not() { ! "$@"; }
fails=0
check() {
  local what=$1; shift
  if "$@"; then echo "ok: $what"; else echo "FAIL: $what"; fails=$((fails + 1)); fi
}
# step NAME FUNCTION: runs FUNCTION, and once more when a program of it hung.
step() {
  local name=$1 fn=$2 attempt log
  for attempt in 1 2; do
    rm -f "$WORK/hung"
    "$fn"
    [ -s "$WORK/hung" ] || return 0
    while read -r log; do
      echo "--- $name: hung after ${STEP_LIMIT} s (attempt $attempt); its typescript $log:"
      cat -v "$log" 2>/dev/null
    done < "$WORK/hung"
  done
  echo "FAIL: $name hung twice"
  fails=$((fails + 1))
}

# The test program's own report: its console output comes back redrawn by Wine's console.
console_cases() {
  rm -f "$WORK/report.json"
  on_console "$WORK/tests.log" "$RUN" "$TESTS" --gtest_color=no \
    --gtest_filter='Writes/ConsoleText.*:ConsoleStandardOutput.*' --gtest_output="json:Z:$WORK/report.json" </dev/null
  rc=$?
}
step "the console cases" console_cases
check "the console cases passed" test "$rc" = 0
check "all five ran" grep -q '"tests": 5,' "$WORK/report.json"
check "none failed" grep -q '"failures": 0,' "$WORK/report.json"
check "none was skipped (a console was there)" not grep -q '"SKIPPED"' "$WORK/report.json"

list_names() {
  on_console "$WORK/list.log" "$RUN" "$KESTREL" list --oem-cp 852 --ansi-cp 1250 "$FIXTURES/zip_cp852_names.zip" \
    </dev/null
  rc=$?
}
step "kestrel list" list_names
check "kestrel list ended with 0 ($rc)" test "$rc" = 0
check "the console showed kertő.txt" grep -q 'kertő\.txt' "$WORK/list.log"
check "the console showed árvíz.txt" grep -q 'árvíz\.txt' "$WORK/list.log"
# Three items to replace: "n" (Enter is a carriage return on a terminal) for hello.txt, then "A"
# (yes to all) for dir/lines.txt, and no third question.
OUT=$WORK/out
# Types $2 once the question has been asked $1 times in the typescript $3.
answer() {
  for _ in $(seq 600); do
    [ "$(grep -o '\[N\]one?' "$3" 2>/dev/null | wc -l)" -ge "$1" ] && break
    sleep 0.1
  done
  printf '%s\r' "$2"
}
questions() {
  rm -rf "$OUT"
  on_console "$WORK/prep.log" "$RUN" "$KESTREL" extract "$FIXTURES/extract/py_tree.zip" -d "$OUT" </dev/null
  truncate -s 1 "$OUT/hello.txt" "$OUT/dir/lines.txt" "$OUT/dir/noise.bin"
  (answer 1 n "$WORK/ask.log"; answer 2 A "$WORK/ask.log") |
    on_console "$WORK/ask.log" sh -c '"$@"; echo "rc=$?"' sh "$RUN" "$KESTREL" extract "$FIXTURES/extract/py_tree.zip" \
      -d "$OUT"
}
step "the overwrite questions" questions
check "the overwrite question was asked twice" test "$(grep -o 'Confirm: Overwrite file' "$WORK/ask.log" | wc -l)" = 2
check "its answers were offered" grep -q '\[y\]es, \[n\]o, \[A\]ll, \[N\]one?' "$WORK/ask.log"
check "a typed No is the user's choice: status 0" grep -q 'rc=0' "$WORK/ask.log"
check "the extraction ended with its summary" grep -q 'items: .* extracted, 1 skipped, 0 failed' "$WORK/ask.log"
check "hello.txt was kept (No)" test "$(stat -c %s "$OUT/hello.txt")" = 1
check "dir/lines.txt was replaced (All)" test "$(stat -c %s "$OUT/dir/lines.txt")" = 6000
check "dir/noise.bin was replaced without a question" test "$(stat -c %s "$OUT/dir/noise.bin")" = 20000

# A password typed on the console is read without echo: "wrong" first, then "secret". (Wine draws
# the blank at the end of a prompt as a cursor move, so the prompts are found without it.)
PW=$WORK/pw
password() { # $1: how many prompts must be shown before $2 is typed
  for _ in $(seq 600); do
    [ "$(grep -o 'Enter password:' "$WORK/pw.log" 2>/dev/null | wc -l)" -ge "$1" ] && break
    sleep 0.1
  done
  printf '%s\r' "$2"
}
passwords() {
  rm -rf "$PW"
  (password 1 wrong; password 2 secret) |
    on_console "$WORK/pw.log" sh -c '"$@"; echo "rc=$?"' sh "$RUN" "$KESTREL" extract "$ENCRYPTED/zip_crypt.zip" -d "$PW"
}
step "the password prompts" passwords
check "the password was asked again after a wrong one" test "$(grep -o 'Enter password:' "$WORK/pw.log" | wc -l)" = 2
check "the item was extracted with the right one" test "$(cat "$PW/hello.txt" 2>/dev/null)" = "Hello, Kestrel!"
check "the extraction ended with 0" grep -q 'rc=0' "$WORK/pw.log"
check "neither password was echoed" not grep -q -e wrong -e secret "$WORK/pw.log"

# Ctrl-C typed while an item is being written: the temporary goes, the user's file of that name
# stays, and the status is 128 + 2. The item (512 MiB of zeros) is made by Python's zipfile. The
# terminal's interrupt reaches the reporting shell too: its trap lets it go on to report.
if command -v python3 >/dev/null; then
  INT=$WORK/int
  mkdir -p "$INT"
  python3 - "$INT/big.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    with z.open("big.bin", "w", force_zip64=True) as f:
        for _ in range(512):
            f.write(bytes(1 << 20))
PY
  temporary() { compgen -G "$INT/out/.kstmp-*" >/dev/null; }
  interrupt() {
    rm -rf "$INT/out" "$INT/seen"
    mkdir -p "$INT/out"
    echo "the user's file" > "$INT/out/big.bin"
    ( for _ in $(seq 3000); do temporary && break; sleep 0.01; done
      temporary && touch "$INT/seen"; printf '\003'; sleep 5 ) |
      on_console "$WORK/int.log" sh -c 'trap : INT; "$@"; echo "rc=$?"' sh "$RUN" "$KESTREL" extract "$INT/big.zip" \
        -d "$INT/out" --overwrite always
  }
  step "Ctrl-C during an extraction" interrupt
  check "Ctrl-C came while the item was being written" test -f "$INT/seen"
  check "Ctrl-C ended kestrel extract with 130" grep -q 'rc=130' "$WORK/int.log"
  check "no temporary was left" not temporary
  check "the user's file was kept" test "$(cat "$INT/out/big.bin")" = "the user's file"
fi

if [ $fails != 0 ]; then
  echo "--- the test report:"; cat "$WORK/report.json" 2>/dev/null
  echo "--- kestrel list on the console:"; cat "$WORK/list.log"
  echo "--- kestrel extract's questions:"; cat "$WORK/ask.log"
  echo "--- the password prompts:"; cat "$WORK/pw.log"
  echo "--- kestrel extract interrupted:"; cat "$WORK/int.log" 2>/dev/null
  echo "$fails check(s) failed"; exit 1
fi
echo "all checks passed"
