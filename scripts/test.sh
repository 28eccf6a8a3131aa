#!/usr/bin/env bash
# Sets everything up, builds, and runs every test; lists the skipped tests with their reasons.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cd "${TALVENMOR_BUILD_DIR:-$root/build}"
status=0
ctest --output-on-failure -j"$(nproc)" --output-junit "$PWD/Testing/results.xml" "$@" || status=$?
python3 "$root/tools/skip_reasons.py" "$PWD/Testing/results.xml" || true
exit "$status"
