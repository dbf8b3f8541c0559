#!/usr/bin/env bash
# check-format.sh -- fails when a tracked C or C++ source differs from what clang-format makes of it
# with the root .clang-format. `make format` rewrites them all; the check only reads.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "check-format: clang-format is missing (make deps)" >&2; exit 2; }
mapfile -t sources < <(git ls-files '*.c' '*.cpp' '*.h' '*.hpp')
if clang-format --dry-run --Werror "${sources[@]}"; then
    echo "check-format: ${#sources[@]} sources formatted"
else
    echo "check-format: the sources above are not formatted; run clang-format -i on them (or make format)" >&2
    exit 1
fi
