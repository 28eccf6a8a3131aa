#!/usr/bin/env bash
# Runs `scripts/setup.sh --fetch-only` against Debian-style mirrors served from
# 127.0.0.1 and signed by a key made for the run: stale Release files, a suite
# that is missing, a package no readable suite lists, an unsigned suite, a
# tampered tarball, and package files the mirror lists but does not serve.
#   tests/setup/fetch_test.sh <project folder> <scratch folder>
# Exits 77 (skipped) when a tool it needs is missing.
set -euo pipefail
root=$1
work=$2

for tool in gpg python3 apt-get xz curl; do
  command -v "$tool" >/dev/null || { echo "skipped: $tool is not installed" >&2; exit 77; }
done

# An agent left by an interrupted run would hold on to the old key folder.
[ -d "$work/gnupg" ] && GNUPGHOME=$work/gnupg gpgconf --kill gpg-agent 2>/dev/null || true
rm -rf "$work"
mkdir -p "$work/gnupg" "$work/www"
chmod 700 "$work/gnupg"
export GNUPGHOME=$work/gnupg
unset TALVENMOR_DEPS_CACHE TALVENMOR_DEPS_DIR http_proxy https_proxy HTTP_PROXY HTTPS_PROXY
export no_proxy=127.0.0.1

# apt reads the system's configuration too, which may already relax the
# Valid-Until check; the fixture must see apt's defaults.
mkdir -p "$work/apt.conf.d"
echo "Dir::Etc::Parts \"$work/apt.conf.d\";" > "$work/apt.conf"
export APT_CONFIG=$work/apt.conf

gpg --batch --quiet --passphrase '' --quick-gen-key 'Talvenmor fixture <fixture@invalid>' ed25519 sign never
gpg --batch --quiet --export > "$work/keyring.gpg"

stale_dates='Date: Sat, 01 Jan 2022 00:00:00 UTC
Valid-Until: Sat, 08 Jan 2022 00:00:00 UTC'

# tarball <folder> <file> <top folder>: a tiny orig tarball holding one marker file.
tarball() {
  local folder=$1 file=$2 top=$3 tmp
  tmp=$(mktemp -d)
  mkdir -p "$tmp/$top" "$folder"
  echo "$top" > "$tmp/$top/marker"
  case $file in
    *.xz) tar cJf "$folder/$file" -C "$tmp" "$top" ;;
    *.gz) tar czf "$folder/$file" -C "$tmp" "$top" ;;
  esac
  rm -rf "$tmp"
}

# suite <mirror> <suite> <package>...: a signed suite whose Sources lists the packages.
# Packages are "name|version|orig file|top folder".
suite() {
  local mirror=$1 name=$2 dist entry pkg ver file top dir
  shift 2
  dist=$mirror/dists/$name
  mkdir -p "$dist/main/source"
  : > "$dist/main/source/Sources"
  for entry in "$@"; do
    IFS='|' read -r pkg ver file top <<<"$entry"
    dir=pool/main/${pkg:0:1}/$pkg
    # Listed but not served, as on mirrors that keep only some files of a package.
    dsc=${pkg}_${ver}.dsc
    [ -f "$mirror/$dir/$file" ] || tarball "$mirror/$dir" "$file" "$top"
    cat >> "$dist/main/source/Sources" <<EOF
Package: $pkg
Binary: $pkg-dev
Version: $ver
Maintainer: Fixture <fixture@invalid>
Architecture: any
Format: 3.0 (quilt)
Directory: $dir
Files:
 $(md5sum "$mirror/$dir/$file" | cut -d' ' -f1) $(stat -c %s "$mirror/$dir/$file") $file
 $(echo "$dsc" | md5sum | cut -d' ' -f1) 1234 $dsc
Checksums-Sha256:
 $(sha256sum "$mirror/$dir/$file" | cut -d' ' -f1) $(stat -c %s "$mirror/$dir/$file") $file
 $(echo "$dsc" | sha256sum | cut -d' ' -f1) 1234 $dsc

EOF
  done
  xz -k "$dist/main/source/Sources"
  {
    echo "Origin: Fixture"
    echo "Suite: $name"
    echo "Codename: $name"
    echo "$stale_dates"
    echo "Architectures: amd64"
    echo "Components: main"
    echo "SHA256:"
    for f in main/source/Sources main/source/Sources.xz; do
      echo " $(sha256sum "$dist/$f" | cut -d' ' -f1) $(stat -c %s "$dist/$f") $f"
    done
  } > "$dist/Release"
  gpg --batch --quiet --yes --clearsign -o "$dist/InRelease" "$dist/Release"
  gpg --batch --quiet --yes -abs -o "$dist/Release.gpg" "$dist/Release"
}

sdl='libsdl3|3.2.99+ds-1|libsdl3_3.2.99+ds.orig.tar.xz|SDL3-3.2.99'
rc='rcheevos|11.6.99-1|rcheevos_11.6.99.orig.tar.gz|rcheevos-11.6.99'
imgui='imgui|1.92.99+ds-1|imgui_1.92.99+ds.orig.tar.xz|imgui-1.92.99'

# Every suite stale, as on a snapshot mirror.
suite "$work/www/stale/debian" trixie "$sdl" "$rc"
suite "$work/www/stale/debian" forky "$imgui"
suite "$work/www/stale/debian" sid "$imgui"
# sid is missing; forky still lists imgui.
suite "$work/www/partial/debian" trixie "$sdl" "$rc"
suite "$work/www/partial/debian" forky "$imgui"
# Only the missing sid would list imgui.
suite "$work/www/absent/debian" trixie "$sdl" "$rc"
suite "$work/www/absent/debian" forky
# The rcheevos tarball no longer matches its index.
suite "$work/www/tampered/debian" trixie "$sdl" "$rc"
suite "$work/www/tampered/debian" forky "$imgui"
echo extra >> "$work/www/tampered/debian/pool/main/r/rcheevos/rcheevos_11.6.99.orig.tar.gz"
# forky lists imgui but is not signed, and sid is missing.
suite "$work/www/unsigned/debian" trixie "$sdl" "$rc"
suite "$work/www/unsigned/debian" forky "$imgui"
rm "$work/www/unsigned/debian/dists/forky/InRelease" "$work/www/unsigned/debian/dists/forky/Release.gpg"

python3 - "$work/www" "$work/port" <<'EOF' &
import functools, http.server, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
handler = functools.partial(Quiet, directory=sys.argv[1])
server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
with open(sys.argv[2] + ".tmp", "w") as f:
    f.write(str(server.server_address[1]))
import os; os.rename(sys.argv[2] + ".tmp", sys.argv[2])
server.serve_forever()
EOF
server=$!
trap 'kill $server 2>/dev/null || true; gpgconf --kill gpg-agent 2>/dev/null || true' EXIT
for _ in $(seq 300); do [ -f "$work/port" ] && break; sleep 0.1; done
[ -f "$work/port" ] || { echo "the fixture server did not start" >&2; exit 1; }
port=$(cat "$work/port")

failures=0
fail() { echo "FAIL $*" >&2; failures=$((failures + 1)); }

# check <case> <mirror> <expect: ok | error text>
check() {
  local name=$1 mirror=$2 expect=$3 deps=$work/deps-$1 rc=0 pkg
  TALVENMOR_DEPS_DIR=$deps TALVENMOR_DEBIAN_MIRROR=http://127.0.0.1:$port/$mirror/debian \
    TALVENMOR_DEBIAN_KEYRING=$work/keyring.gpg \
    "$root/scripts/setup.sh" --fetch-only > "$work/$name.out" 2> "$work/$name.err" || rc=$?
  if [ "$expect" = ok ]; then
    if [ "$rc" != 0 ]; then
      fail "$name: setup exited $rc"; sed 's/^/  /' "$work/$name.err" >&2; return
    fi
    for pkg in libsdl3 rcheevos imgui; do
      local top
      top=$(cat "$deps/src/$pkg.stamp" 2>/dev/null) || { fail "$name: no $pkg.stamp"; continue; }
      [ "$(cat "$top/marker" 2>/dev/null)" = "$(basename "$top")" ] || fail "$name: $pkg not unpacked in $top"
    done
  else
    if [ "$rc" = 0 ]; then
      fail "$name: setup succeeded, expected \"$expect\""
    elif ! grep -qF "$expect" "$work/$name.err"; then
      fail "$name: expected \"$expect\" in:"; sed 's/^/  /' "$work/$name.err" >&2
    fi
  fi
  echo "case $name: exit $rc" >&2
}

check stale_release_files stale ok
# A normal run fetches only the orig tarballs: no error lines from apt or curl.
if grep -E '^(E|W): |^curl: ' "$work/stale_release_files.err" >&2; then
  fail "stale_release_files: error lines above in a run that succeeded"
fi
check missing_suite_other_lists_package partial ok
check package_only_in_missing_suite absent 'source package imgui not found in the readable suites of: forky sid'
check unsigned_suite_ignored unsigned 'source package imgui not found in the readable suites of: forky sid'
check tampered_tarball tampered 'checksum mismatch for rcheevos_11.6.99.orig.tar.gz'
[ -f "$work/deps-tampered_tarball/src/rcheevos.stamp" ] && fail "tampered_tarball: rcheevos was unpacked"

[ "$failures" = 0 ] || { echo "$failures case(s) failed" >&2; exit 1; }
