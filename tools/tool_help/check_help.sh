#!/usr/bin/env bash
# Every program of the build answers --help with its usage and refuses an
# option it does not know, without acting on it (no file of that name).
#   check_help.sh PROGRAM...
set -uo pipefail
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
for program in "$@"; do
  name=$(basename "$program")
  out=$("$program" --help 2>/dev/null)
  status=$?
  if [[ $status -ne 0 || $out != usage:* ]]; then
    echo "FAIL: $name --help gave status $status and: $out"
    failed=1
  fi
  "$program" --no-such-option >/dev/null 2>&1
  status=$?
  if [[ $status -eq 0 ]]; then echo "FAIL: $name took --no-such-option"; failed=1; fi
  if [[ -n $(ls -A) ]]; then echo "FAIL: $name left $(ls -A) behind"; failed=1; rm -rf ./* ./.[!.]*; fi
done
[[ $failed -eq 0 ]] && echo ok
exit $failed
