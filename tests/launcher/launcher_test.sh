#!/usr/bin/env bash
# Starts the launcher twice at once on one X display and checks what a person would see: two
# independent windows titled "Vesk", 1280 x 720, showing a drawn (not blank) starting screen,
# each having handed its own arguments, in order, to the application's entry.
set -euo pipefail

vesk=$1
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do echo "--- $log" >&2; cat "$log" >&2; done
  exit 1
}

for program in xdotool:xdotool xwininfo:x11-utils import:imagemagick identify:imagemagick Xvfb:xvfb; do
  command -v "${program%%:*}" >/dev/null || fail "${program%%:*} is missing: install the Debian package ${program##*:} (scripts/install-deps does)."
done

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp >"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
fi

export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=disabled: G_MESSAGES_DEBUG=vesk

"$vesk" first "second argument" "" --last >"$work/first.log" 2>&1 &
pids+=($!)
first_pid=$!
"$vesk" >"$work/second.log" 2>&1 &
pids+=($!)
second_pid=$!

windows=""
for _ in $(seq 300); do
  windows=$(xdotool search --onlyvisible --name '^Vesk$' 2>/dev/null || true)
  [ "$(echo "$windows" | grep -c .)" -ge 2 ] && break
  sleep 0.1
done
[ "$(echo "$windows" | grep -c .)" -eq 2 ] || fail "expected two Vesk windows, found: $windows"

kill -0 "$first_pid" && kill -0 "$second_pid" || fail "an instance exited"

grep -qF 'Entry arguments: 4 [first] [second argument] [] [--last]' "$work/first.log" ||
  fail "the first instance's entry did not get its arguments in order"
grep -qF 'Entry arguments: 0' "$work/second.log" ||
  fail "the second instance's entry did not get an empty argument list"

for window in $windows; do
  # Without a compositor only the window on top keeps its pixels: raise each before looking.
  xdotool windowraise "$window"
  sleep 1
  size=$(xwininfo -id "$window" | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w "x" h}')
  [ "$size" = "1280x720" ] || fail "window $window is $size, not 1280x720"
  import -window "$window" "$work/$window.png"
  colours=$(identify -format '%k' "$work/$window.png")
  [ "$colours" -gt 2 ] || fail "window $window looks blank ($colours colours)"
done

echo "PASS: two windows, arguments in order, starting screen drawn"
