#!/usr/bin/env bash
# Builds the libFuzzer harnesses (tools/fuzz) with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer in build-fuzz, and runs them one after another.
#   scripts/fuzz.sh [TARGET] [SECONDS] [LIBFUZZER FLAGS...]
#   TARGET: a harness name such as "json", or "all" (default); SECONDS per target (default 60)
# Environment: TALVENMOR_DEPS_DIR as for scripts/setup.sh (run that first),
#              TALVENMOR_FUZZ_DIR build folder (default: build-fuzz),
#              TALVENMOR_BUILD_DIR the normal build folder (default: build).
# Seeds: tools/fuzz/seeds/TARGET, and for the snapshot and state_file targets
# snapshots and .tvst files of the test ROMs, made by make_fuzz_corpus from the
# normal build into build-fuzz/seeds-generated. Dictionaries: tools/fuzz/dict.
# Findings are written as crash-*/timeout-*/oom-* files into build-fuzz/findings/TARGET.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
target=${1:-all}
seconds=${2:-60}
build=${TALVENMOR_FUZZ_DIR:-$root/build-fuzz}
normal_build=${TALVENMOR_BUILD_DIR:-$root/build}

die() { echo "fuzz: error: $*" >&2; exit 1; }
command -v clang++ >/dev/null || die "clang++ is needed"

# Longest input worth trying per harness.
declare -A max_len=(
  [save_import]=70000 [rom_dump]=4096 [settings]=4096 [state_file]=200000 [rewind]=4096
  [snapshot]=520000 [json]=8192 [release_feed]=8192 [scripts]=1024 [binding]=512 [options]=1024
  [token]=6000 [picture]=65536 [ra_answer]=16384
)

(cd "$root" && cmake --preset fuzz -B "$build" >&2)

if [ "$target" = all ]; then
  targets=()
  for f in "$root"/tools/fuzz/*.cpp; do targets+=("$(basename "$f" .cpp)"); done
else
  [ -f "$root/tools/fuzz/$target.cpp" ] || die "no harness tools/fuzz/$target.cpp"
  targets=("$target")
fi
cmake --build "$build" -j2 --target "${targets[@]/#/fuzz_}" >&2

# Real snapshots and state files of the test ROMs, so the fuzzers start deep.
generated=$build/seeds-generated
if [ -f "$normal_build/build.ninja" ] || [ -f "$normal_build/Makefile" ]; then
  cmake --build "$normal_build" -j2 --target make_fuzz_corpus talvenmor_test_roms >&2
  rm -rf "$generated"
  "$normal_build/tools/make_fuzz_corpus" "$generated" "$normal_build"/tests/roms/*.gba >&2
else
  echo "fuzz: no build in $normal_build (scripts/setup.sh); running without generated seeds" >&2
fi

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t
  findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  seeds=()
  [ -d "$root/tools/fuzz/seeds/$t" ] && seeds+=("$root/tools/fuzz/seeds/$t")
  [ -d "$generated/$t" ] && seeds+=("$generated/$t")
  dict=()
  [ -f "$root/tools/fuzz/dict/$t.dict" ] && dict=(-dict="$root/tools/fuzz/dict/$t.dict")
  echo "fuzz: $t for ${seconds}s" >&2
  "$build/tools/fuzz/fuzz_$t" "$corpus" "${seeds[@]}" "${dict[@]}" -max_total_time="$seconds" \
    -max_len="${max_len[$t]:-4096}" -rss_limit_mb=2048 -malloc_limit_mb=1024 -timeout=5 -print_final_stats=1 \
    -artifact_prefix="$findings/" "${@:3}"
done
