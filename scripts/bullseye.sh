#!/usr/bin/env bash
# Debian 11 (bullseye) trees from Debian's archive, for the libraries users
# install. They are built against bullseye's glibc 2.31 and GCC 10's C++
# runtime (linked in), so that they load on every system with glibc 2.31 or
# newer, and they are tried in a bullseye userland with its own hosts.
#
#   bullseye.sh sysroot TRIPLET    the sysroot the libraries are built against
#   bullseye.sh userland TRIPLET   a minbase userland with lv2apply and python3
#
# TRIPLET is the compiler's target: x86_64-linux-gnu, aarch64-linux-gnu or
# arm-linux-gnueabihf. Each prints the tree's path. A tree is made once and
# kept under $QUILLET_CACHE (default ~/.cache/quillet-eq), one folder per
# architecture and package versions; later runs only print the path.
set -euo pipefail

mirror=http://deb.debian.org/debian
suite=bullseye
keyring=/usr/share/keyrings/debian-archive-keyring.gpg
cache=${QUILLET_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/quillet-eq}/$suite

# The sysroot's packages, unpacked, not installed: the C library and its
# headers, the kernel's headers, and GCC 10's C++ runtime and support
# library (static archives and headers). The versions are bullseye's last
# point release (11.11); the archive no longer changes them.
sysroot_packages=(
  libc6=2.31-13+deb11u11
  libc6-dev=2.31-13+deb11u11
  linux-libc-dev=5.10.223-1
  libstdc++-10-dev=10.2.1-6
  libgcc-10-dev=10.2.1-6
)
# The userland's hosts beside minbase: lilv's lv2apply, and Python for the
# small VST 2 host (tests/bullseye/vst2_render.py, through ctypes).
userland_packages=lilv-utils,python3

usage() { echo "usage: $0 sysroot|userland x86_64-linux-gnu|aarch64-linux-gnu|arm-linux-gnueabihf" >&2; exit 2; }
[ $# -eq 2 ] || usage
what=$1 triplet=$2
case $triplet in
  x86_64-linux-gnu) arch=amd64 ;;
  aarch64-linux-gnu) arch=arm64 ;;
  arm-linux-gnueabihf) arch=armhf ;;
  *) usage ;;
esac

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi

# Makes the tree $1 with the command that follows, in a scratch folder
# renamed into place at the end, so that an interrupted run leaves nothing
# a later run would take for a finished tree.
make_tree() {
  local tree=$1; shift
  [ -d "$tree" ] && return
  mkdir -p "$(dirname "$tree")"
  local scratch
  scratch=$(mktemp -d "$tree.partial.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
  "$@" "$scratch" >&2
  chmod 755 "$scratch"
  mv "$scratch" "$tree"
  trap - EXIT
}

# The bullseye index of $arch, checked against the archive's signed release
# file: "package version filename sha256" per package.
package_index() {
  local work=$1
  curl -fsS -o "$work/InRelease" "$mirror/dists/$suite/InRelease"
  gpgv --keyring "$keyring" "$work/InRelease" 2>/dev/null ||
    { echo "bullseye.sh: the release file's signature does not verify" >&2; exit 1; }
  local path=main/binary-$arch/Packages.xz
  local sum
  sum=$(awk -v p="$path" '/^SHA256:/ { s = 1; next } /^[^ ]/ { s = 0 } s && $3 == p { print $1 }' "$work/InRelease")
  curl -fsS -o "$work/Packages.xz" "$mirror/dists/$suite/$path"
  echo "$sum  $work/Packages.xz" | sha256sum -c --quiet -
  xz -dc "$work/Packages.xz" | awk '
    /^Package: / { p = $2 } /^Version: / { v = $2 } /^Filename: / { f = $2 } /^SHA256: / { s = $2 }
    /^$/ { print p, v, f, s; p = v = f = s = "" }'
}

build_sysroot() {
  local root=$1 work
  work=$(mktemp -d)
  package_index "$work" >"$work/index"
  local entry name version file sum
  for entry in "${sysroot_packages[@]}"; do
    name=${entry%%=*} version=${entry#*=}
    read -r file sum < <(awk -v p="$name" -v v="$version" '$1 == p && $2 == v { print $3, $4 }' "$work/index") || true
    if [ -z "${file:-}" ]; then
      echo "bullseye.sh: $name $version is not in bullseye's $arch index" >&2; exit 1
    fi
    echo "bullseye.sh: $name $version ($arch)"
    curl -fsS -o "$work/package.deb" "$mirror/$file"
    echo "$sum  $work/package.deb" | sha256sum -c --quiet -
    dpkg-deb -x "$work/package.deb" "$root"
    file="" sum=""
  done
  rm -rf "$work"
  # Links such as libpthread.so name their target from the root (/lib/...):
  # inside a sysroot they must point into it.
  local link target
  while IFS= read -r link; do
    target=$(readlink "$link")
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$root$target")" "$link"
  done < <(find "$root" -type l -lname '/*')
}

# x86_64: a complete minbase system, entered with chroot. ARM: debootstrap's
# first stage fetches the same packages without running any of them; they
# are unpacked, and qemu-user runs their programs with -L pointing here.
# Merged /usr (bullseye's default) matters there: qemu-user takes a path the
# root lacks from this machine instead, so every library must be found in
# the root under both /lib and /usr/lib.
build_userland() {
  local root=$1
  if [ "$arch" = amd64 ]; then
    $sudo_cmd debootstrap --variant=minbase --merged-usr --include=$userland_packages "$suite" "$root" "$mirror"
  else
    $sudo_cmd debootstrap --foreign --arch="$arch" --variant=minbase --merged-usr \
      --include=$userland_packages "$suite" "$root" "$mirror"
    local deb
    for deb in "$root"/var/cache/apt/archives/*.deb; do
      dpkg-deb --fsys-tarfile "$deb" | $sudo_cmd tar -x --keep-directory-symlink -C "$root"
    done
    $sudo_cmd rm -f "$root"/var/cache/apt/archives/*.deb
  fi
}

key=$(printf '%s\n' "${sysroot_packages[@]}" | sha256sum | cut -c1-12)
case $what in
  sysroot)
    tree=$cache/sysroot-$arch-$key
    make_tree "$tree" build_sysroot ;;
  userland)
    command -v debootstrap >/dev/null || { echo "bullseye.sh: debootstrap is not installed" >&2; exit 3; }
    tree=$cache/userland-$arch-$key-$(echo "$userland_packages" | sha256sum | cut -c1-8)
    make_tree "$tree" build_userland ;;
  *) usage ;;
esac
echo "$tree"
