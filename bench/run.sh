#!/usr/bin/env bash
# Makes an optimised build of a benchmark that needs no server, and runs it.
# Usage: bench/run.sh terminal_bench [ARGUMENTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$1
shift
build=$root/build/release
export CCACHE_BASEDIR="$root" CCACHE_NOHASHDIR=true
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVESK_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target "$program" | grep -E "error|warning" || true
"$build/bin/$program" "$@"
