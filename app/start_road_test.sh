#!/usr/bin/env bash
# The road from a started program to its screen, with the test doubles:
# corvane-desktop runs against the fake daemon on 127.0.0.1:18473 and the
# fake corvane tool first on PATH, once signed in and once signed out, and
# must open the screen the state asks for (the log's start-up line). Signed
# in it reads the account's profile and machines; signed out (a guest) it
# reads no profile. With `screenshot` it runs in a virtual X display and
# takes OUT_DIR/signed-in.png and OUT_DIR/signed-out.png. Skipped (exit 77)
# when the daemon's port is taken.
#
#   start_road_test.sh headless|screenshot CORVANE_DESKTOP FAKE_DAEMON FAKE_CORVANE OUT_DIR
set -euo pipefail
mode="$1" desktop="$2" daemon="$3" tool="$4" out="$5"
mkdir -p "$out"
port_taken() { (exec 3<>/dev/tcp/127.0.0.1/18473) 2>/dev/null; }
if port_taken; then
  echo "127.0.0.1:18473 is taken; skipped"
  exit 77
fi
computer_id="0123456789abcdef0123456789abcdef"

# Runs the program until its start-up line is logged, then asks it to exit
# (a text run by `bash -c`, so it also runs under xvfb-run).
run_program='
  "$desktop" > /dev/null & app=$!
  for _ in $(seq 400); do grep -qs "INFO  startup" "$HOME"/.corvane/logs/app-*.log && break; sleep 0.05; done
  if [[ -n "$SHOT" ]]; then
    sleep 0.5  # the frame after the status change
    import -window root "$SHOT"
  fi
  kill -TERM "$app"
  wait "$app" || true'

# run_case NAME SCRIPT_JSON
run_case() {
  local name="$1" script="$2" work log
  work="$(mktemp -d)"
  mkdir -p "$work/bin" "$work/data" "$work/home"
  ln -s "$tool" "$work/bin/corvane"
  printf '%s' "$script" > "$work/script.json"
  mkfifo "$work/daemon-input"
  sleep 600 > "$work/daemon-input" &
  keepalive=$!
  # The daemon ends with its input, also when this script fails.
  trap 'kill "$keepalive" 2>/dev/null || true' EXIT
  "$daemon" --port 18473 --data-dir "$work/data" --computer-id "$computer_id" --machine machine-local \
    --account demo@corvane.test < "$work/daemon-input" > "$work/port" &
  for _ in $(seq 100); do port_taken && break; sleep 0.05; done
  local shot=""
  [[ "$mode" == screenshot ]] && shot="$out/$name.png"
  local -a env=(env -u CORVANE_UNDER_TEST HOME="$work/home" PATH="$work/bin:$PATH" ADAPTER_DATA_DIR="$work/data"
    ADAPTER_COMPUTER_ID="$computer_id" FAKE_CORVANE_SCRIPT="$work/script.json" SHOT="$shot" desktop="$desktop")
  if [[ "$mode" == screenshot ]]; then
    "${env[@]}" xvfb-run -a -s "-screen 0 1280x800x24" bash -c "$run_program"
  else
    QT_QPA_PLATFORM=offscreen "${env[@]}" bash -c "$run_program"
  fi
  kill "$keepalive" 2>/dev/null || true
  wait 2>/dev/null || true
  log="$(cat "$work"/home/.corvane/logs/app-*.log)"
  rm -rf "$work"
  grep -q "INFO  startup" <<< "$log" || { echo "$name: start-up never opened a screen"; echo "$log"; exit 1; }
  grep -q "launch step=first_frame" <<< "$log" || { echo "$name: no first frame"; exit 1; }
  if [[ "$name" == signed-in ]]; then
    grep -q "/api/auth/me → 200" <<< "$log" || { echo "$name: the profile was not read"; exit 1; }
    grep -q "/api/machines → 200" <<< "$log" || { echo "$name: the machines were not listed"; exit 1; }
  else
    ! grep -q "/api/auth/me" <<< "$log" || { echo "$name: a guest read a profile"; exit 1; }
  fi
  if [[ -n "$shot" ]]; then
    local colours
    colours="$(identify -format %k "$shot")"
    [[ "$colours" -gt 2 ]] || { echo "$name: the screenshot is blank ($colours colours)"; exit 1; }
    echo "$name: $shot"
  fi
  echo "$name: ok"
}

run_case signed-in '{}'
run_case signed-out '{"auth status": {"steps": [{"outJson": {"loggedIn": false}}], "exit": 0}}'
