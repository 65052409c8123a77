# Shared by the launcher's tests: failing with the logs, the programs they need, a display of
# their own when there is none, and cleaning up whatever they started.
work=$(mktemp -d)
pids=()

cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  for log in "$work"/*.log; do
    [ -e "$log" ] && { echo "--- $log" >&2; cat "$log" >&2; }
  done
  exit 1
}

for program in xdotool:xdotool xwininfo:x11-utils xprop:x11-utils import:imagemagick \
  identify:imagemagick Xvfb:xvfb; do
  command -v "${program%%:*}" >/dev/null ||
    fail "${program%%:*} is missing: install the Debian package ${program##*:} (scripts/install-deps does)."
done

if [ -z "${DISPLAY:-}" ]; then
  # -noreset: clients come and go between checks; a server reset would refuse new ones.
  Xvfb -displayfd 1 -screen 0 1600x900x24 -nolisten tcp -noreset >"$work/display" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -1 "$work/display")"
fi

export NO_AT_BRIDGE=1 GSETTINGS_BACKEND=memory DBUS_SESSION_BUS_ADDRESS=disabled: G_MESSAGES_DEBUG=vesk
# The app's files go to this test's own directory, never the user's.
export XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config"

# Prints the ids of the visible windows titled exactly "Vesk" once there are $1 of them.
wait_for_windows() {
  local windows=""
  for _ in $(seq 300); do
    windows=$(xdotool search --onlyvisible --name '^Vesk$' 2>/dev/null || true)
    [ "$(echo "$windows" | grep -c .)" -ge "$1" ] && break
    sleep 0.1
  done
  [ "$(echo "$windows" | grep -c .)" -eq "$1" ] || fail "expected $1 Vesk windows, found: $windows"
  echo "$windows"
}
