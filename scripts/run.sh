#!/usr/bin/env bash
# Sets everything up, builds, and starts Talvenmor with the given arguments.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/setup.sh"
exec "${TALVENMOR_BUILD_DIR:-$root/build}/talvenmor" "$@"
