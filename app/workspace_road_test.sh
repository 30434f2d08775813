#!/usr/bin/env bash
# The workspace road on a real (virtual) display: corvane-desktop signs in to
# the fake daemon, whose two agents run live shells, and restores the demo
# workspace (one tab showing both). A command typed through the window (the
# X server's keyboard, xdotool) into the focused pane runs in its shell; its
# output, a red bar, must then be on the screen. Takes OUT_DIR/workspace.png
# (before typing) and OUT_DIR/typed.png. Skipped (exit 77) when the daemon's
# port is taken.
#
#   workspace_road_test.sh CORVANE_DESKTOP FAKE_DAEMON FAKE_CORVANE OUT_DIR
set -euo pipefail
desktop="$(realpath "$1")" daemon="$(realpath "$2")" tool="$(realpath "$3")" out="$4"
mkdir -p "$out"
out="$(realpath "$out")"
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/demo-workspace.sh"
port_taken() { (exec 3<>/dev/tcp/127.0.0.1/18473) 2>/dev/null; }
if port_taken; then
  echo "127.0.0.1:18473 is taken; skipped"
  exit 77
fi
computer_id="0123456789abcdef0123456789abcdef"
work="$(mktemp -d)"
keepalive=""
cleanup() {
  [[ -n "$keepalive" ]] && kill "$keepalive" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/bin" "$work/data" "$work/home"
ln -s "$tool" "$work/bin/corvane"
printf '{}' > "$work/script.json"
seed_demo_workspace "$work/home"
mkfifo "$work/daemon-input"
sleep 600 > "$work/daemon-input" &
keepalive=$!
"$daemon" --port 18473 --data-dir "$work/data" --computer-id "$computer_id" --machine machine-local \
  --account demo@corvane.test "${DEMO_SHELL_AGENTS[@]}" < "$work/daemon-input" > "$work/port" &
for _ in $(seq 100); do port_taken && break; sleep 0.05; done

# Inside the display: start, wait for the window, then type and look.
run_program='
  set -euo pipefail
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  "$desktop" > "$WORK/app.out" 2>&1 & app=$!
  # The share of the screen drawn in the terminal red (the bar the command prints).
  red() { convert "$1" -fx "r-max(g,b) > 0.4" -format "%[fx:mean]" info:; }
  for _ in $(seq 400); do grep -qs "INFO  startup" "$HOME"/.corvane/logs/app-*.log && break; sleep 0.05; done
  # Both shells print their prompt once attached.
  sleep 4
  import -window root "$OUT/workspace.png"
  before=$(red "$OUT/workspace.png")
  # Focus the first pane with a click (the X server sends keys to the window under the pointer).
  xdotool mousemove 320 400 click 1
  found=""
  for attempt in 1 2 3 4 5; do
    xdotool type --delay 20 "printf '"'"'\\033[41m%400s\\033[0m\\n'"'"' ''"
    xdotool key Return
    sleep 2
    import -window root "$OUT/typed.png"
    after=$(red "$OUT/typed.png")
    echo "attempt $attempt: red share $before before, $after after"
    if awk -v b="$before" -v a="$after" "BEGIN { exit !(a > b + 0.01) }"; then found=yes; break; fi
  done
  kill -TERM "$app"
  wait "$app" || true
  [[ -n "$found" ]] || { echo "the typed command'"'"'s output never showed"; cat "$WORK/app.out"; exit 1; }'

env -u CORVANE_UNDER_TEST HOME="$work/home" PATH="$work/bin:$PATH" ADAPTER_DATA_DIR="$work/data" \
  ADAPTER_COMPUTER_ID="$computer_id" FAKE_CORVANE_SCRIPT="$work/script.json" WORK="$work" OUT="$out" \
  desktop="$desktop" xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$run_program" || {
  cat "$work"/home/.corvane/logs/app-*.log
  exit 1
}
log="$(cat "$work"/home/.corvane/logs/app-*.log)"
grep -q "/api/machines → 200" <<< "$log" || { echo "the machines were not listed"; echo "$log"; exit 1; }
echo "workspace: $out/workspace.png"
echo "typed: $out/typed.png"
echo "ok"
