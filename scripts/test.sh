#!/usr/bin/env bash
# Sets everything up, builds, and runs every test.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
cd "${TALVENMOR_BUILD_DIR:-$root/build}"
ctest --output-on-failure -j"$(nproc)" "$@"
