#!/usr/bin/env bash
# ctest-wine.sh BUILD [CTEST ARGS...] -- runs BUILD's tests under Wine; a test whose Wine client
# lost its server runs again, a test that failed on its own never does.
#
# Now and then a Wine client loses its server between two programs and ends at once, printing
# "recvmsg: Connection reset by peer" (or the same for another call, or "Broken pipe"), or, when
# the program never started, nothing at all. That is a crash of the emulator, not a failure of the
# program under test. After a run, every failed test's output (Testing/Temporary/LastTest.log) is
# searched for that signature; a GoogleTest program (its command has --gtest_filter) that printed
# nothing counts too, since such a program prints its banner before any test runs. If each failed
# test shows the loss, the failed tests run again (at most KS_WINE_RUNS runs in all, default 3);
# if any failed test does not, the run fails at once and the others are not repeated either.
set -uo pipefail

build=${1:?usage: ctest-wine.sh BUILD [CTEST ARGS...]}
shift
runs=${KS_WINE_RUNS:-3}
signature='(recvmsg|sendmsg|read|write|writev): (Connection reset by peer|Broken pipe)'
cd "$build" || exit 2

# Prints the names of the tests of LastTest.log whose output shows the signature, and of the
# GoogleTest programs that printed nothing.
lost_server() {
    awk -v sig="$signature" '
        /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); gtest = 0; next }
        /^Command: / { gtest = index($0, "--gtest_filter=") > 0; next }
        /^Output:$/ { inside = 1; lines = 0; getline; next }
        /^<end of output>$/ { if (gtest && lines == 0) print name; inside = 0; next }
        inside { if ($0 != "") lines++; if ($0 ~ sig) print name }
    ' Testing/Temporary/LastTest.log | sort -u
}

ctest "$@"
status=$?
for ((run = 2; status != 0 && run <= runs; run++)); do
    failed=Testing/Temporary/LastTestsFailed.log
    [[ -s $failed ]] || break # ctest itself failed (no test failed): nothing to repeat
    mapfile -t names < <(sed 's/^[0-9]*://' "$failed" | sort -u)
    mapfile -t lost < <(lost_server)
    mapfile -t own < <(comm -23 <(printf '%s\n' "${names[@]}") <(printf '%s\n' "${lost[@]}"))
    if [[ -n ${own[0]-} ]]; then
        echo "ctest-wine: failed without a Wine server loss, not repeated: ${own[*]}"
        break
    fi
    echo "ctest-wine: the Wine client lost its server in ${names[*]}; run $run of $runs"
    ctest "$@" --rerun-failed
    status=$?
done
exit $status
