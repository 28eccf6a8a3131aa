#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
#   scripts/sanitize.sh [ctest arguments]
# Reuses the dependencies of scripts/setup.sh (run it, or scripts/test.sh, once first).
# Environment: TALVENMOR_DEPS_DIR as for setup.sh; TALVENMOR_ASAN_DIR, the build folder (default: build-asan).
# Leak checking stays on; tools/sanitize/lsan.supp only hides leaks inside the outside
# libraries (GL driver, display, sound), and the sanitize.own_leak test shows that a
# leak in our code still fails.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${TALVENMOR_ASAN_DIR:-$root/build-asan}

cd "$root"
cmake --preset asan -B "$build" >&2
cmake --build "$build" >&2
cd "$build"
export UBSAN_OPTIONS=print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
export LSAN_OPTIONS=suppressions=$root/tools/sanitize/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}
status=0
ctest --output-on-failure -j"$(nproc)" --output-junit "$PWD/Testing/results.xml" "$@" || status=$?
python3 "$root/tools/skip_reasons.py" "$PWD/Testing/results.xml" || true
exit "$status"
