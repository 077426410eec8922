#!/usr/bin/env bash
# Installs the build dependencies on a Debian 12 machine; with --tests also
# what the whole test suite needs (the ARM targets' libraries and real hosts).
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

with_tests=0
if [ "${1:-}" = "--tests" ]; then with_tests=1; fi

packages=(
  build-essential cmake ninja-build pkg-config git
  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf
  binutils-aarch64-linux-gnu binutils-arm-linux-gnueabihf
  qemu-user
  googletest libbenchmark-dev
  # quillet and the plots: audio files, its command line, spectra, pictures
  # (cairo, in DejaVu Sans), its manual page (help2man); lintian checks the
  # packages
  libsndfile1-dev libcli11-dev libfftw3-dev libcairo2-dev fonts-dejavu-core help2man lintian
  # LV2's headers for the LV2 edition (and lv2_validate for its test)
  lv2-dev
  clang libclang-rt-14-dev llvm
  valgrind
  locales
  # scripts/bullseye.sh: the Debian 11 sysroot the plug-in libraries are
  # built against, fetched from Debian's archive and checked
  curl xz-utils gpgv debian-archive-keyring
)
test_packages=(
  # The ARM builds of quillet link the target's libsndfile, FFTW and cairo
  # (Debian multiarch; qemu-user finds them in /usr/lib/<triplet>).
  libsndfile1-dev:arm64 libfftw3-dev:arm64 libcairo2-dev:arm64
  libsndfile1-dev:armhf libfftw3-dev:armhf libcairo2-dev:armhf
  # Real hosts for the interoperability test: Ardour 7 (headless Lua session
  # and export) and qtractor's plug-in scanner (about a minute to install)
  ardour qtractor
  # LV2 tools for the LV2 edition: sord_validate (under lv2_validate) and
  # lv2apply, the outside host that renders a file through the bundle
  sordi lilv-utils
  # jalv, the LV2 host of pedalboards and small boards, on JACK's dummy
  # driver (jackd2 with its example clients), and lilv's headers for the
  # test's state saver
  jalv jackd2 liblilv-dev
  # The Debian 11 userland in which Debian 11's own hosts load the libraries
  # (tests/portable)
  debootstrap
)

sudo_cmd=""
if [ "$(id -u)" -ne 0 ]; then sudo_cmd="sudo"; fi
if [ "$with_tests" -eq 0 ]; then test_packages=(); fi
for arch in $([ "$with_tests" -eq 1 ] && echo arm64 armhf); do
  if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    echo "setup: adding the $arch architecture for multiarch packages"
    $sudo_cmd dpkg --add-architecture "$arch"
  fi
done

missing=()
for p in "${packages[@]}" "${test_packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all dependencies present"
  exit 0
fi

echo "setup: installing ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$sudo_cmd apt-get update -q
$sudo_cmd apt-get install -y -q --no-install-recommends "${missing[@]}"
