#!/usr/bin/env bash
# Measures two builds side by side: the core benchmarks and a few ROMs run
# through gbarun, alternating between the builds, best of several rounds, and
# prints frames per second of each with the ratio new / base.
#
#   scripts/bench_compare.sh BASE_BUILD NEW_BUILD [ROUNDS]
#   scripts/bench_compare.sh --instructions BASE_BUILD NEW_BUILD
#
# With --instructions the same ROMs run once under valgrind's callgrind and
# the ratio is of host instructions (base / new) spent on their frames, start-up
# excluded: a figure that a busy, shared machine does not disturb.
#
# Both folders are build trees of this project (bench/bench_core,
# bench/bench_snapshot, tools/gbarun, tests/roms). The public test ROMs are
# taken from $TALVENMOR_SHARED_DIR/test-roms/gba-tests (default ../shared
# beside the source tree) when present.
set -euo pipefail

instructions=0
if [ "${1:-}" = --instructions ]; then
  instructions=1
  shift
fi
[ $# -ge 2 ] || { echo "usage: $0 [--instructions] BASE_BUILD NEW_BUILD [ROUNDS]" >&2; exit 2; }
base=$(cd "$1" && pwd)
new=$(cd "$2" && pwd)
rounds=${3:-3}
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
shared=${TALVENMOR_SHARED_DIR:-$root/../shared}
public=$shared/test-roms/gba-tests
own=$new/tests/roms

if ((instructions)); then
  command -v valgrind >/dev/null || { echo "$0: valgrind is needed for --instructions" >&2; exit 2; }
  # Instructions of a gbarun run of FRAMES frames minus those of a run of none.
  count() {
    local gbarun=$1 rom=$2 frames=$3 all none
    all=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$gbarun" "$rom" --frames "$frames" 2>&1 |
      sed -n 's/.*refs: *//p' | tr -d ,)
    none=$(valgrind --tool=callgrind --callgrind-out-file=/dev/null "$gbarun" "$rom" --frames 0 2>&1 |
      sed -n 's/.*refs: *//p' | tr -d ,)
    echo $((all - none))
  }
  printf "%-20s %7s %15s %15s %8s\n" "ROM" "frames" "base instr." "new instr." "ratio"
  for entry in "$own/cpu_bench_thumb.gba:60" "$own/cpu_bench_arm.gba:60" "$own/cpu_bench_game.gba:60" \
    "$own/cpu_bench_busy.gba:60" "$public/thumb/thumb.gba:60" "$public/ppu/hello.gba:300" \
    "$own/video_objects.gba:60" \
    "$own/video_blend.gba:60" "$own/snapshot_busy.gba:60"; do
    rom=${entry%:*}
    frames=${entry##*:}
    [ -f "$rom" ] || continue
    b=$(count "$base/tools/gbarun" "$rom" "$frames")
    n=$(count "$new/tools/gbarun" "$rom" "$frames")
    awk -v r="$(basename "$rom")" -v f="$frames" -v b="$b" -v n="$n" \
      'BEGIN { printf "%-20s %7d %15d %15d %7.2fx\n", r, f, b, n, b / n }'
  done
  echo "(host instructions counted by callgrind; base $base, new $new)"
  exit 0
fi

results=$(mktemp)
trap 'rm -f "$results"' EXIT

# One measurement round of one build: "workload fps" lines.
measure() {
  local build=$1
  "$build/bench/bench_core" 1 | awk '{ print $1, $2 }'
  "$build/bench/bench_snapshot" | sed -n 's/^busy ROM with sound: \([0-9.]*\) frames.*/snapshot-busy \1/p'
  local name rom frames
  # The busy scene through gbarun: a base build older than the ROM runs it too.
  for entry in "busy-scene-run:$own/cpu_bench_busy.gba:1500" "hello-idle:$public/ppu/hello.gba:6000" \
    "thumb-public:$public/thumb/thumb.gba:3000" \
    "video-objects:$own/video_objects.gba:3000" "video-blend:$own/video_blend.gba:3000"; do
    IFS=: read -r name rom frames <<<"$entry"
    [ -f "$rom" ] || continue
    "$build/tools/gbarun" "$rom" --frames "$frames" | sed -n 's/^ran .* (\([0-9.]*\) fps)$/'"$name"' \1/p'
  done
}

for ((i = 1; i <= rounds; ++i)); do
  measure "$base" | sed 's/^/base /' >>"$results"
  measure "$new" | sed 's/^/new /' >>"$results"
done

awk '
  { key = $2; if ($3 > best[$1, key]) best[$1, key] = $3; seen[key] = 1; order[++n] = key }
  END {
    printf "%-16s %12s %12s %8s\n", "workload", "base fps", "new fps", "ratio"
    for (i = 1; i <= n; ++i) {
      k = order[i]; if (done[k]++) continue
      b = best["base", k]; w = best["new", k]
      printf "%-16s %12.1f %12.1f %7.2fx\n", k, b, w, (b > 0 ? w / b : 0)
    }
  }' "$results"
echo "(best of $rounds rounds, builds alternating: base $base, new $new)"
