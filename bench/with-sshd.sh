#!/usr/bin/env bash
# Makes an optimised build of a benchmark, starts OpenSSH's sshd on a free loopback port with a
# fresh host key and a fresh client key, and runs the benchmark against it.
# Usage: bench/with-sshd.sh ssh_bench (or sftp_bench)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
program=$1
shift
build=$root/build/release
"$root/bench/build.sh" "$program"

folder=$(mktemp -d)
trap 'kill "$(cat "$folder/sshd.pid" 2>/dev/null)" 2>/dev/null || true; rm -rf "$folder"' EXIT
ssh-keygen -q -t ed25519 -N "" -f "$folder/host_ed25519"
ssh-keygen -q -t ed25519 -N "" -f "$folder/id_ed25519"
cp "$folder/id_ed25519.pub" "$folder/authorized_keys"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
mkdir -p /run/sshd
cat >"$folder/sshd_config" <<CONFIG
Port $port
ListenAddress 127.0.0.1
HostKey $folder/host_ed25519
PidFile $folder/sshd.pid
AuthorizedKeysFile $folder/authorized_keys
StrictModes no
UsePAM no
PermitRootLogin yes
PasswordAuthentication no
KbdInteractiveAuthentication no
LogLevel ERROR
Subsystem sftp /usr/lib/openssh/sftp-server
CONFIG
/usr/sbin/sshd -f "$folder/sshd_config"
for _ in $(seq 100); do
  [ -s "$folder/sshd.pid" ] && break
  sleep 0.05
done
head -c 268435456 /dev/urandom >"$folder/data"
"$build/bin/$program" "$port" "$(id -un)" "$folder/id_ed25519" "$folder/data" "$@"
