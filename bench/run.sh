#!/usr/bin/env bash
# Makes an optimised build of a benchmark that needs no server, and runs it.
# Usage: bench/run.sh terminal_bench [ARGUMENTS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$1
shift
"$root/bench/build.sh" "$program"
"$root/build/release/bin/$program" "$@"
