#!/bin/sh
# Starts the installed game from its own folder, where its gfx/, sfx/ and
# data/ folders are. Options as for scripts/play: --window, --60hz.
game_dir="$(cd "$(dirname "$0")/../lib/pelkin-varlo" && pwd)" || exit 1
for arg in "$@"; do
  case "$arg" in
    --window) export TREVOK_WINDOWED=1; shift ;;
    --60hz) export TREVOK_REFRESH_RATE=60; shift ;;
    *) break ;;
  esac
done
cd "$game_dir" && exec ./pelkin-varlo "$@"
