#!/bin/sh
# Runs a module that draws in a real X window, waits until it says it has
# drawn, and takes a screenshot of the whole screen.
# Usage (inside an X server): screenshot.sh TREVOK_RUN MODULE LOGFILE PNGFILE [MODULE ARGUMENTS...]
set -u
run=$1 module=$2 log=$3 shot=$4
shift 4
SDL_VIDEODRIVER=x11 timeout 30 "$run" "$module" "$@" >"$log" 2>"$log.err" &
program=$!
for _ in $(seq 1 100); do
    grep -q drawn "$log" 2>/dev/null && break
    sleep 0.1
done
sleep 0.5
import -window root "$shot"
status=$?
kill "$program" 2>/dev/null
wait "$program" 2>/dev/null
exit $status
