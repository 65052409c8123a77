#!/usr/bin/env bash
# Starts the launcher twice at once on one X display and checks what a person would see: two
# independent windows titled "Vesk", 1280 x 720, showing a drawn (not blank) starting screen,
# each having handed its own arguments, in order, to the application's entry.
set -euo pipefail

vesk=$1
source "$(dirname "$0")/common.sh"

"$vesk" first "second argument" "" --last >"$work/first.log" 2>&1 &
pids+=($!)
first_pid=$!
"$vesk" >"$work/second.log" 2>&1 &
pids+=($!)
second_pid=$!

windows=$(wait_for_windows 2)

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
