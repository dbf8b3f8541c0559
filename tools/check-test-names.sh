#!/usr/bin/env bash
# check-test-names.sh BUILD -- fails when a test name of BUILD's CTest list is unreadable or unstable.
#
# Every name must say its case in a few words: it may not hold a dump of a parameter's bytes
# ("24-byte object <3E-02 ...>", which carries pointers and so differs between builds), a path
# of the source or build folder, characters beyond letters, digits and _ . / -, more than 140
# characters, or appear twice. The offending names
# are printed, one a line, under the rule they break.
set -euo pipefail

build=${1:-build}
max=140
[[ -f $build/CTestTestfile.cmake ]] || { echo "check-test-names: no CTest build in '$build'" >&2; exit 2; }

listing=$(cd "$build" && ctest -N) || { echo "check-test-names: ctest -N failed in '$build'" >&2; exit 2; }
names=$(sed -n 's/^ *Test *#[0-9]*: //p' <<<"$listing")
[[ -n $names ]] || { echo "check-test-names: '$build' lists no tests" >&2; exit 2; }

build_dir=$(cd "$build" && pwd)
source_dir=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
source_dir=${source_dir:-$build_dir}
status=0
report() { # report RULE NAMES...
    local rule=$1
    shift
    [[ -n ${1-} ]] || return 0
    printf 'check-test-names: %s:\n' "$rule"
    printf '%s\n' "$@" | cut -c1-200 | sed 's/^/  /'
    status=1
}

mapfile -t bytes < <(grep -F 'byte object' <<<"$names" || true)
report "names holding a byte dump of a parameter" "${bytes[@]}"
mapfile -t paths < <(grep -F -e "$source_dir/" -e "$build_dir/" <<<"$names" || true)
report "names holding a path of the source or build folder" "${paths[@]}"
mapfile -t odd < <(grep -v '^[A-Za-z0-9_./-]*$' <<<"$names" || true)
report "names with characters other than letters, digits and _ . / -" "${odd[@]}"
mapfile -t long < <(awk -v max="$max" 'length($0) > max' <<<"$names")
report "names longer than $max characters" "${long[@]}"
mapfile -t twice < <(sort <<<"$names" | uniq -d)
report "names that appear more than once" "${twice[@]}"

if ((status == 0)); then
    echo "check-test-names: $(wc -l <<<"$names") test names, all readable and unique"
fi
exit $status
