#!/usr/bin/env bash
# Makes an optimised build of vesk-sync and a benchmark, starts vesk-sync on a free loopback
# port with a fresh database, and runs the benchmark against it.
# Usage: bench/with-sync-server.sh sync_throughput [CLIENTS] [SECONDS]
#        bench/with-sync-server.sh vault_bench
#        bench/with-sync-server.sh sync_soak [STALLED CONNECTIONS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$1
shift
build=$root/build/release
"$root/bench/build.sh" vesk-sync "$program"

folder=$(mktemp -d)
"$build/bin/vesk-sync" --listen 127.0.0.1:0 --database "$folder/sync.db" >"$folder/out" 2>/dev/null &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -rf "$folder"' EXIT
for _ in $(seq 100); do
  grep -q "listening on" "$folder/out" 2>/dev/null && break
  sleep 0.05
done
url=$(sed -n 's/^vesk-sync listening on //p' "$folder/out")
VESK_SYNC_PID=$server "$build/bin/$program" "$url" "$@"
