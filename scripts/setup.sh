#!/usr/bin/env bash
# Sets up everything Talvenmor needs on Debian 12 and builds it.
#   scripts/setup.sh               packages, dependencies, configure and build
#   scripts/setup.sh --fetch-only  only fetch and unpack the Debian source packages
# Environment:
#   TALVENMOR_DEPS_CACHE     folder holding the Debian orig tarballs and the two npm font packages
#                            (taken from there instead of the network)
#   TALVENMOR_DEPS_DIR       where dependencies are unpacked and SDL3 is built (default: .deps)
#   TALVENMOR_BUILD_DIR      build folder (default: build)
#   TALVENMOR_DEBIAN_MIRROR  Debian mirror for the source packages (default: the system's apt mirror)
#   TALVENMOR_DEBIAN_KEYRING keyring that signs that mirror (default: Debian's archive keyring)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
deps=${TALVENMOR_DEPS_DIR:-$root/.deps}
build=${TALVENMOR_BUILD_DIR:-$root/build}
mkdir -p "$deps"
deps=$(cd "$deps" && pwd)

say() { echo "setup: $*" >&2; }
die() { echo "setup: error: $*" >&2; exit 1; }

fetch_only=0
case "${1:-}" in
  "") ;;
  --fetch-only) fetch_only=1 ;;
  *) die "unknown argument $1 (usage: scripts/setup.sh [--fetch-only])" ;;
esac

sudo_cmd=()
if [ "$(id -u)" != 0 ]; then
  command -v sudo >/dev/null 2>&1 && sudo_cmd=(sudo) || true
fi

# ---------------------------------------------------------------- packages
# What the build and the tests need (gnupg: the fetch test signs its own mirrors).
packages=(
  build-essential cmake ninja-build pkg-config xz-utils curl ca-certificates
  gnupg
  zlib1g-dev libstb-dev libgtest-dev
  gcc-arm-none-eabi binutils-arm-none-eabi libnewlib-arm-none-eabi
  python3 python3-fonttools
  libx11-dev libxext-dev libxrandr-dev libxcursor-dev libxfixes-dev libxi-dev
  libxss-dev libxtst-dev libxkbcommon-dev libwayland-dev wayland-protocols
  libegl-dev libgl-dev libgles-dev libdrm-dev libgbm-dev
  libasound2-dev libpulse-dev libpipewire-0.3-dev libudev-dev libdbus-1-dev libibus-1.0-dev
  xvfb xauth
)
missing=()
[ "$fetch_only" = 1 ] && packages=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  say "installing Debian packages: ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

# ------------------------------------------------- Debian source packages
# name  suite(s)  orig-file pattern
sources=(
  "libsdl3|trixie|libsdl3_3.2.*+ds.orig.tar.xz"
  "rcheevos|trixie|rcheevos_11.6.*.orig.tar.gz"
  "imgui|forky sid|imgui_1.92.*.orig.tar.xz"
)

apt_dir=$deps/apt
keyring=${TALVENMOR_DEBIAN_KEYRING:-/usr/share/keyrings/debian-archive-keyring.gpg}
mirror=""
find_mirror() {
  [ -n "$mirror" ] && return 0
  if [ -n "${TALVENMOR_DEBIAN_MIRROR:-}" ]; then
    mirror=${TALVENMOR_DEBIAN_MIRROR%/}
    return 0
  fi
  mirror=$( { cat /etc/apt/sources.list.d/*.sources 2>/dev/null | sed -n 's/^URIs:[[:space:]]*//p' | tr ' ' '\n';
              cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null | awk '$1=="deb"{for(i=2;i<=NF;i++) if($i ~ /^https?:/){print $i; break}}'; } |
            grep -E '/debian/?$' | sed -n 1p | sed 's:/*$::') || true
  [ -n "$mirror" ] || die "no Debian mirror found in the system's apt sources"
}

# Snapshot mirrors serve Release files past their Valid-Until date. The indexes
# are still signed, and every tarball is checked against their SHA-256, so a
# stale Release file is no reason to refuse them.
apt_private() {
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=/dev/null \
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache" \
    -o Dir::State::status="$apt_dir/status" -o Debug::NoLocking=1 \
    -o Acquire::Check-Valid-Until=false "$@"
}

update_done=0
private_update() {
  [ "$update_done" = 1 ] && return 0
  update_done=1
  find_mirror
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  local list="" suite
  for suite in trixie forky sid; do
    list+="deb-src [signed-by=$keyring] $mirror $suite main"$'\n'
  done
  # The indexes are read once per mirror; a partial read is tried again next time.
  if [ -f "$apt_dir/updated" ] && [ "$(cat "$apt_dir/sources.list" 2>/dev/null)"$'\n' = "$list" ]; then
    return 0
  fi
  rm -f "$apt_dir/updated"
  : > "$apt_dir/status"
  printf '%s' "$list" > "$apt_dir/sources.list"
  say "reading Debian source indexes (private apt configuration)"
  if apt_private update >&2; then
    touch "$apt_dir/updated"
  else
    # A suite that cannot be read is no loss while another one lists the package.
    say "warning: some suites of $mirror could not be read; using the ones that could"
  fi
}

# Prints "version sha256 directory file" for the orig tarball of a source package in a suite.
orig_from_index() {
  local pkg=$1 suite=$2 f
  for f in "$apt_dir"/lists/*_dists_"${suite}"_main_source_Sources*; do
    [ -e "$f" ] || continue
    /usr/lib/apt/apt-helper cat-file "$f" | awk -v pkg="$pkg" '
      function flush() { if (inpkg && ver != "" && orig != "") print ver, sha, dir, orig; inpkg=0; ver=""; dir=""; sha=""; orig="" }
      /^Package: / { flush(); inpkg = ($2 == pkg); insha=0; next }
      /^$/ { flush(); next }
      !inpkg { next }
      /^Version: / { ver = $2; next }
      /^Directory: / { dir = $2; next }
      /^Checksums-Sha256:/ { insha=1; next }
      /^[^ ]/ { insha=0 }
      insha && $3 ~ /\.orig\.tar\./ { sha = $1; orig = $3 }
      END { flush() }'
  done | sort -V | tail -n1
}

# Puts the orig tarball of a source package into `dest` and names it in $fetched.
fetch_source() {
  local pkg=$1 suites=$2 pattern=$3 dest=$4
  local cache=${TALVENMOR_DEPS_CACHE:-}
  if [ -n "$cache" ] && compgen -G "$cache/$pattern" >/dev/null; then
    local file
    file=$(ls "$cache"/$pattern | sort -V | tail -n1)
    if [ -f "$cache/SHA256SUMS" ]; then
      local want
      want=$(awk -v f="$(basename "$file")" '$2==f{print $1}' "$cache/SHA256SUMS")
      [ -n "$want" ] || die "$(basename "$file") is not listed in $cache/SHA256SUMS"
      [ "$(sha256sum "$file" | cut -d' ' -f1)" = "$want" ] || die "checksum mismatch for $file"
    fi
    cp "$file" "$dest/"
    fetched=$(basename "$file")
    return 0
  fi
  private_update
  local suite line="" ver sha dir file
  for suite in $suites; do
    line=$(orig_from_index "$pkg" "$suite") || line=""
    [ -n "$line" ] && break
  done
  [ -n "$line" ] || die "source package $pkg not found in the readable suites of: $suites"
  read -r ver sha dir file <<<"$line"
  say "fetching $pkg $ver"
  rm -f "$dest/$file"
  # Only the orig tarball is used (no Debian patches), and the mirror does not
  # always serve the other files of a source package. Its SHA-256 comes from the
  # Sources index, which apt has checked against the signed Release file.
  curl -fsSL --retry 3 -o "$dest/$file" "$mirror/$dir/$file" || die "could not download $file"
  if [ "$(sha256sum "$dest/$file" | cut -d' ' -f1)" != "$sha" ]; then
    rm -f "$dest/$file"
    die "checksum mismatch for $file (expected $sha from the Sources index)"
  fi
  fetched=$file
}

src_dir=$deps/src
mkdir -p "$src_dir" "$deps/download"
declare -A unpacked
for entry in "${sources[@]}"; do
  IFS='|' read -r pkg suites pattern <<<"$entry"
  stamp=$src_dir/$pkg.stamp
  if [ -f "$stamp" ] && [ -d "$(cat "$stamp")" ]; then
    unpacked[$pkg]=$(cat "$stamp")
    continue
  fi
  fetch_source "$pkg" "$suites" "$pattern" "$deps/download"
  top=$(tar tf "$deps/download/$fetched" | sed -n 1p | cut -d/ -f1)
  rm -rf "${src_dir:?}/$top"
  tar xf "$deps/download/$fetched" -C "$src_dir"
  echo "$src_dir/$top" > "$stamp"
  unpacked[$pkg]=$src_dir/$top
done
[ "$fetch_only" = 1 ] && exit 0

# ------------------------------------------------------------------ fonts
# DM Sans and the Lucide icon font come from their npm packages, pinned by
# SHA-256; the build converts them (assets/fonts/convert_fonts.py).
npm_package() {
  local name=$1 version=$2 sha=$3
  local base=${name##*/}
  local file
  file=$(echo "${name#@}" | tr / -)-$version.tgz
  local dir=$src_dir/npm-${file%.tgz}
  if [ "$(cat "$dir/.sha256" 2>/dev/null)" = "$sha" ]; then
    echo "$dir"
    return 0
  fi
  local tgz=$deps/download/$file
  local cache=${TALVENMOR_DEPS_CACHE:-}
  if [ -n "$cache" ] && [ -f "$cache/$file" ]; then
    cp "$cache/$file" "$tgz"
  elif command -v npm >/dev/null 2>&1; then
    say "fetching $name $version with npm"
    ( cd "$deps/download" && npm pack --silent "$name@$version" >&2 ) || die "npm pack $name@$version failed"
  else
    say "fetching $name $version from the npm registry"
    curl -fsSL --retry 3 -o "$tgz" "https://registry.npmjs.org/$name/-/$base-$version.tgz" ||
      die "could not download $name $version"
  fi
  [ "$(sha256sum "$tgz" | cut -d' ' -f1)" = "$sha" ] || die "checksum mismatch for $file"
  rm -rf "$dir"
  mkdir -p "$dir"
  tar xzf "$tgz" -C "$dir" --strip-components=1
  echo "$sha" > "$dir/.sha256"
  echo "$dir"
}
dmsans_dir=$(npm_package @fontsource/dm-sans 5.3.0 48109b74c1a2758ce0274766b877132f023fde5325911f7172c43a5d4b5d8c7a)
lucide_dir=$(npm_package lucide-static 1.87.0 6f3b4261f3471489ad24d24e742cae04c0f1826ff1e7542fc6845f76f9d57c35)
font_cfg=(-DTALVENMOR_DMSANS_DIR="$dmsans_dir" -DTALVENMOR_LUCIDE_DIR="$lucide_dir")

# ------------------------------------------------------------------ SDL3
sdl_prefix=""
if pkg-config --exists 'sdl3 >= 3.2' 2>/dev/null; then
  say "using the installed SDL3 $(pkg-config --modversion sdl3)"
else
  sdl_src=${unpacked[libsdl3]}
  sdl_ver=$(basename "$sdl_src")
  sdl_prefix=$deps/prefix
  if [ "$(cat "$sdl_prefix/.built" 2>/dev/null)" != "$sdl_ver" ]; then
    say "building $sdl_ver into $sdl_prefix (once)"
    rm -rf "$deps/sdl-build" "$sdl_prefix"
    cmake -S "$sdl_src" -B "$deps/sdl-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$sdl_prefix" -DSDL_TESTS=OFF -DSDL_EXAMPLES=OFF \
      -DSDL_SHARED=ON -DSDL_STATIC=OFF -DCMAKE_INSTALL_LIBDIR=lib >&2
    cmake --build "$deps/sdl-build" >&2
    cmake --install "$deps/sdl-build" >&2
    echo "$sdl_ver" > "$sdl_prefix/.built"
  fi
fi

# ------------------------------------------------------------- configure
cfg=(-S "$root" -B "$build" -G Ninja
     -DTALVENMOR_IMGUI_DIR="${unpacked[imgui]}"
     -DTALVENMOR_RCHEEVOS_DIR="${unpacked[rcheevos]}")
cfg+=("${font_cfg[@]}")
[ -n "$sdl_prefix" ] && cfg+=(-DCMAKE_PREFIX_PATH="$sdl_prefix")
if [ ! -f "$build/CMakeCache.txt" ]; then
  cfg+=(-DCMAKE_BUILD_TYPE="${TALVENMOR_BUILD_TYPE:-Release}")
fi
# The presets (CMakePresets.json) configure other build folders from the same list.
for arg in "${cfg[@]}"; do
  case $arg in -DTALVENMOR_*_DIR=* | -DCMAKE_PREFIX_PATH=*) echo "${arg#-D}" ;; esac
done > "$deps/cmake-paths.txt"
cmake "${cfg[@]}" >&2
cmake --build "$build" >&2
