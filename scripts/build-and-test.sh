#!/usr/bin/env bash
# Installs what is missing, configures, builds, and runs every test under Wine.
#   scripts/build-and-test.sh [BUILD_DIR]   (default: build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${1:-$root/build}

"$root/scripts/install-deps.sh"

cmake -S "$root" -B "$build_dir" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-w64-x86_64.cmake" >/dev/null
# Everything, the add-in's module for each host release (17 to 22) included.
cmake --build "$build_dir" -j"$(nproc)"

"$root/scripts/wine-session.sh" start "$build_dir"
trap '"$root/scripts/wine-session.sh" stop "$build_dir"' EXIT
cd "$build_dir"
ctest --output-on-failure --timeout 120 -j1
