#!/usr/bin/env bash
# check-shell.sh -- runs shellcheck over every tracked shell script: files named *.sh and files
# whose first line starts a shell. Findings of any severity fail the check.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v shellcheck >/dev/null || { echo "check-shell: shellcheck is missing (make deps)" >&2; exit 2; }
scripts=()
while IFS= read -r f; do
    if [[ $f == *.sh ]] || head -n1 "$f" 2>/dev/null | grep -qE '^#!.*[/ ](ba|da)?sh( |$)'; then
        scripts+=("$f")
    fi
done < <(git ls-files)
# Scripts that source another name it relative to the top of the tree (# shellcheck source=...).
shellcheck --external-sources "${scripts[@]}"
echo "check-shell: ${#scripts[@]} scripts pass shellcheck"
