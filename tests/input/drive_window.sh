#!/bin/sh
# Runs a module in a real X window and drives it with xdotool.
# Usage (inside an X server): drive_window.sh TITLE TREVOK_RUN MODULE LOGFILE ACTIONS
# ACTIONS is a shell file of xdotool commands run once the window titled
# TITLE has the focus. The module's log goes to LOGFILE, its final text to
# LOGFILE.err.
set -u
title=$1 run=$2 module=$3 log=$4 actions=$5
SDL_VIDEODRIVER=x11 timeout 30 "$run" "$module" >"$log" 2>"$log.err" &
program=$!
window=$(timeout 15 xdotool search --sync --name "^$title\$" | head -n 1)
if [ -z "$window" ]; then
    echo "no window" >>"$log.err"
    kill "$program" 2>/dev/null
    exit 1
fi
xdotool windowfocus --sync "$window"
sleep 0.3
. "$actions"
wait "$program"
