#!/usr/bin/env bash
# The plug-in's main job: build the native plug-in and the command-line host,
# and show what a host sees of it.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc)" --target quillet-eq quillet
./build/native/tools/quillet/quillet info
