#!/bin/sh
# Runs a module in a real X window and types into it with xdotool.
# Usage (inside an X server): type_keys.sh TREVOK_RUN MODULE LOGFILE
set -u
run=$1 module=$2 log=$3
SDL_VIDEODRIVER=x11 timeout 30 "$run" "$module" >"$log" 2>"$log.err" &
program=$!
window=$(timeout 15 xdotool search --sync --name '^keylog$' | head -n 1)
if [ -z "$window" ]; then
    echo "no window" >&2
    kill "$program" 2>/dev/null
    exit 1
fi
xdotool windowfocus --sync "$window"
sleep 0.3
xdotool key --delay 150 a
xdotool keydown Shift_L sleep 0.2 key a sleep 0.2 keyup Shift_L sleep 0.2
xdotool key --delay 150 F1
xdotool keydown Right sleep 0.3 keyup Right sleep 0.2
xdotool key --delay 150 Left Up Down KP_Enter space Return
sleep 0.3
xdotool key Escape
wait "$program"
