#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
#   scripts/sanitize.sh [ctest arguments]
# Reuses the dependencies of scripts/setup.sh (run it, or scripts/test.sh, once first).
# Environment: TALVENMOR_DEPS_DIR as for setup.sh; TALVENMOR_ASAN_DIR, the build folder (default: build-asan).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TALVENMOR_ASAN_DIR:-$root/build-asan}

cd "$root"
cmake --preset asan -B "$build" >&2
cmake --build "$build" >&2
cd "$build"
export UBSAN_OPTIONS=print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
ctest --output-on-failure -j"$(nproc)" "$@"
