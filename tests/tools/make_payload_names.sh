#!/bin/sh
# make-payload stores each name twice (UTF-8 bytes and the UTF-16 Unicode name field): a UTF-8 name
# must come out whole, and a name that is not UTF-8 must be refused rather than given a Unicode
# name that disagrees with its stored bytes.
set -u
tool=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/in"
printf 'ok\n' >"$dir/in/$(printf '\303\251.txt')"
if ! "$tool" zip "$dir/good.zip" "$dir/in"; then
  echo "FAIL: a UTF-8 name was refused"
  exit 1
fi
if ! python3 - "$dir/good.zip" <<'PY'
import sys, zipfile
names = zipfile.ZipFile(sys.argv[1]).namelist()
sys.exit(0 if names == ["\u00e9.txt"] else "names read back: %r" % names)
PY
then
  echo "FAIL: the UTF-8 name did not read back"
  exit 1
fi
printf 'bad\n' >"$dir/in/$(printf '\377.txt')"
if "$tool" zip "$dir/bad.zip" "$dir/in" 2>"$dir/err"; then
  echo "FAIL: a name that is not UTF-8 was accepted"
  exit 1
fi
if ! grep -q "not UTF-8" "$dir/err"; then
  echo "FAIL: unexpected error: $(cat "$dir/err")"
  exit 1
fi
echo "make-payload: UTF-8 name kept, non-UTF-8 name refused"
