#!/usr/bin/env bash
# Makes the optimised build of the given targets (warnings and errors shown) in build/release.
# Usage: bench/build.sh TARGET...
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target "$@" | grep -E "error|warning" || true
