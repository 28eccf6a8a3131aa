#!/usr/bin/env bash
# Sets everything up, builds, and runs every benchmark (figures on standard output).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
build=${TALVENMOR_BUILD_DIR:-$root/build}
for b in "$build"/bench/bench_*; do
  [ -x "$b" ] || continue
  echo "== $(basename "$b")"
  "$b" "$@"
done
