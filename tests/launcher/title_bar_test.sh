#!/usr/bin/env bash
# The title-bar rule: a header bar (client-side decoration, so the window asks the window
# manager for no decoration of its own) under GNOME Shell; the plain title with the window
# manager's decoration under any other X11 window manager, or none.
set -euo pipefail

vesk=$1
fake_window_manager=$2
source "$(dirname "$0")/common.sh"

check() {
  local manager=$1 expected=$2 wm_pid="" vesk_pid window hints
  if [ -n "$manager" ]; then
    "$fake_window_manager" "$manager" >"$work/wm.out" 2>&1 &
    wm_pid=$!
    pids+=("$wm_pid")
    for _ in $(seq 100); do grep -q ready "$work/wm.out" && break; sleep 0.1; done
  fi
  "$vesk" >"$work/vesk.log" 2>&1 &
  vesk_pid=$!
  pids+=("$vesk_pid")
  window=$(wait_for_windows 1)

  [ "$(xprop -id "$window" WM_NAME)" = 'WM_NAME(STRING) = "Vesk"' ] ||
    fail "under '$manager' the window is not titled Vesk"
  hints=$(xprop -id "$window" _MOTIF_WM_HINTS)
  if [ "$expected" = header ]; then
    [ "$hints" = "_MOTIF_WM_HINTS(_MOTIF_WM_HINTS) = 0x2, 0x0, 0x0, 0x0, 0x0" ] ||
      fail "under '$manager' the window draws no header bar ($hints)"
    xdotool windowraise "$window"
    sleep 1
    # The header bar is drawn in the top 40 pixels: more than a flat fill.
    import -window "$window" -crop 1280x40+0+0 "$work/header.png"
    [ "$(identify -format '%k' "$work/header.png")" -gt 2 ] ||
      fail "under '$manager' the header bar is not drawn"
  else
    [[ "$hints" != *"= 0x2, 0x0"* ]] ||
      fail "under '$manager' the window turned the window manager's decoration off ($hints)"
  fi

  kill "$vesk_pid"
  wait "$vesk_pid" 2>/dev/null || true
  if [ -n "$wm_pid" ]; then kill "$wm_pid"; wait "$wm_pid" 2>/dev/null || true; fi
}

check "GNOME Shell" header
check "Openbox" plain
check "" plain
echo "PASS: header bar only under GNOME Shell"
