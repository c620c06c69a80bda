# Drives the square: right for a while, then down, then Escape.
xdotool keydown Right
sleep 0.6
xdotool keyup Right
xdotool keydown Down
sleep 0.4
xdotool keyup Down
sleep 0.2
xdotool key Escape
