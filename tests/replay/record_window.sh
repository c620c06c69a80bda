#!/bin/sh
# Records a module driven with xdotool in a real window.
# Usage (inside an X server): record_window.sh TITLE TREVOK_RUN MODULE SCRIPT LOGFILE ACTIONS [ARGS...]
# ARGS are the program's command line. The module's log goes to LOGFILE,
# its final text to LOGFILE.err.
set -u
title=$1 run=$2 module=$3 script=$4 log=$5 actions=$6
shift 6
SDL_VIDEODRIVER=x11 timeout 60 "$run" --record "$script" "$module" "$@" >"$log" 2>"$log.err" &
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
