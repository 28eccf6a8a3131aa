#!/usr/bin/env bash
# With the project's LeakSanitizer suppressions, a window alone (GL driver
# loaded and shut down) exits cleanly, and a leak in our code still fails.
#   tests/sanitize/own_leak_test.sh <own_leak program> <suppression file> <scratch folder>
set -uo pipefail
program=$1
export LSAN_OPTIONS="${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$2"
work=$3
mkdir -p "$work"

"$program" 2> "$work/clean.err"
rc=$?
if [ "$rc" = 77 ]; then
  echo "skipped: $(cat "$work/clean.err")"
  exit 77
fi
if [ "$rc" != 0 ]; then
  echo "FAIL: a window without a leak of ours exited $rc:"
  cat "$work/clean.err"
  exit 1
fi

"$program" --leak 2> "$work/leak.err"
rc=$?
if [ "$rc" = 0 ] || ! grep -q "ERROR: LeakSanitizer: detected memory leaks" "$work/leak.err" ||
   ! grep -q "in .*lose_blocks" "$work/leak.err"; then
  echo "FAIL: our own leak was not reported (exit $rc):"
  cat "$work/leak.err"
  exit 1
fi
# Only ours: nothing from the driver may come through beside it.
leaks=$(grep -c "^Direct leak of\|^Indirect leak of" "$work/leak.err")
if [ "$leaks" != 1 ]; then
  echo "FAIL: expected our one leak, found $leaks:"
  cat "$work/leak.err"
  exit 1
fi
echo "our leak reported, exit $rc"
