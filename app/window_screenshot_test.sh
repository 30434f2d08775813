#!/usr/bin/env bash
# The program's window on a real (virtual) X display: corvane-desktop is
# started under xvfb-run, its first frame (the placeholder in the window's
# colour) is waited for, then the root shell's screen is looked for in
# screenshots of the display taken over the next seconds. First,
# without any display, the program must say so in one line and fail.
#
#   window_screenshot_test.sh build/dev/app_main/corvane-desktop [shot.png]
set -euo pipefail
prog="$(realpath "$1")"
keep="${2:-}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export HOME="$work/home"
mkdir -p "$HOME"

# No display at all.
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prog" >"$work/nodisplay.out" 2>"$work/nodisplay.err"
status=$?
set -e
if [[ $status -eq 0 || $(wc -l <"$work/nodisplay.err") -ne 1 ]]; then
  echo "without a display: exit $status, stderr:"; cat "$work/nodisplay.err"; exit 1
fi
echo "without a display: $(cat "$work/nodisplay.err")"

# The window, on a 1280x800 display with no window manager.
export WORK="$work" PROG="$prog"
xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
  set -euo pipefail
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  mkfifo "$WORK/out"
  "$PROG" >"$WORK/out" 2>"$WORK/err" &
  pid=$!
  # The program prints this line once its first frame is on the display.
  if ! timeout 60 grep -q -m1 "first frame shown" <"$WORK/out"; then
    echo "no first frame; stderr:"; cat "$WORK/err"; kill "$pid" 2>/dev/null || true; exit 1
  fi
  # The shell is drawn from the frame after the first one.
  for _ in $(seq 40); do
    import -window root "$WORK/shot.png"
    [[ $(convert "$WORK/shot.png" -crop 800x300+240+250 +repage -colorspace Gray -format "%[fx:maxima]" info:) > 0.6 ]] && break
    sleep 0.25
  done
  kill "$pid"
  wait "$pid" || true
'
[[ -n "$keep" ]] && cp "$work/shot.png" "$keep"

# The root shell's screen (with no tool here, the sign-in screen): the
# window's dark background with light text in the middle, so neither blank
# nor one colour.
mean() { convert "$work/shot.png" -crop "$1" +repage -colorspace Gray -format "%[fx:mean]" info:; }
brightest() { convert "$work/shot.png" -crop "$1" +repage -colorspace Gray -format "%[fx:maxima]" info:; }
whole=$(mean 1280x800+0+0)
middle=$(brightest 800x300+240+250)
echo "screen mean $whole, brightest in the middle $middle"
awk -v w="$whole" -v m="$middle" 'BEGIN { exit !(w > 0.02 && w < 0.4 && m > 0.6) }' || {
  echo "the root shell's screen is not on the display"; exit 1
}
