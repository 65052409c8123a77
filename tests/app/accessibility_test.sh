#!/usr/bin/env bash
# A person with a screen reader uses the signed-out pages: from outside the app's process,
# through the accessibility bus (AT-SPI), the welcome page's title and buttons and the sign-in
# fields are found by role and name, a field is typed into and a button pressed.
# Arguments: the vesk program, the vesk-sync program, the application id.
set -euo pipefail
vesk=$1
sync=$2
app_id=$3
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../launcher/common.sh"

command -v dbus-daemon >/dev/null || fail "dbus-daemon is missing: install the Debian package dbus."
launcher=/usr/libexec/at-spi-bus-launcher
[ -x "$launcher" ] || fail "at-spi-bus-launcher is missing: install the Debian package at-spi2-core."
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
  fail "pyatspi is missing: install the Debian package python3-pyatspi."

# A session bus of this test's own, with an accessibility bus on it, as on a desktop session;
# it starts no services by itself (the app finds no secret service, and asks nobody).
cat >"$work/bus.conf" <<CONF
<busconfig>
  <type>session</type>
  <listen>unix:dir=$work</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$work/bus.conf" --nofork --print-address=1 >"$work/bus" \
  2>"$work/dbus.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/bus" ] && break; sleep 0.1; done
export DBUS_SESSION_BUS_ADDRESS=$(head -1 "$work/bus")
unset NO_AT_BRIDGE
"$launcher" --launch-immediately >"$work/at-spi.log" 2>&1 &
pids+=($!)

"$sync" --listen 127.0.0.1:0 --database "$work/sync.db" >"$work/sync.out" 2>"$work/sync.log" &
pids+=($!)
for _ in $(seq 100); do grep -q 'listening on' "$work/sync.out" 2>/dev/null && break; sleep 0.1; done
server=$(sed -n 's/^vesk-sync listening on //p' "$work/sync.out" | head -1)
[ -n "$server" ] || fail "vesk-sync did not start"

mkdir -p "$XDG_DATA_HOME/$app_id"
printf '{"server_url":"%s"}' "$server" >"$XDG_DATA_HOME/$app_id/settings.json"
"$vesk" >"$work/vesk.log" 2>&1 &
pids+=($!)

/usr/bin/python3 "$here/accessibility_probe.py" >"$work/probe.log" 2>&1 || fail "the screen reader's view did not hold"
cat "$work/probe.log"
