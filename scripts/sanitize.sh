#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and runs every test.
#   scripts/sanitize.sh [ctest arguments]
# Reuses the dependencies of scripts/setup.sh (run it, or scripts/test.sh, once first).
# Environment: TALVENMOR_DEPS_DIR as for setup.sh; TALVENMOR_ASAN_DIR, the build folder (default: build-asan).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${TALVENMOR_DEPS_DIR:-$root/.deps}
build=${TALVENMOR_ASAN_DIR:-$root/build-asan}

for pkg in imgui rcheevos; do
  [ -f "$deps/src/$pkg.stamp" ] || { echo "sanitize: error: no $pkg in $deps; run scripts/setup.sh first" >&2; exit 1; }
done
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
cfg=(-S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
     -DTALVENMOR_IMGUI_DIR="$(cat "$deps/src/imgui.stamp")"
     -DTALVENMOR_RCHEEVOS_DIR="$(cat "$deps/src/rcheevos.stamp")"
     -DCMAKE_C_FLAGS="$san" -DCMAKE_CXX_FLAGS="$san" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined")
[ -d "$deps/prefix" ] && cfg+=(-DCMAKE_PREFIX_PATH="$deps/prefix")
cmake "${cfg[@]}" >&2
cmake --build "$build" >&2
cd "$build"
export UBSAN_OPTIONS=print_stacktrace=1${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}
ctest --output-on-failure -j"$(nproc)" "$@"
