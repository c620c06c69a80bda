# Right and down, far left, far down; then a held left click ends the program.
sleep 0.2
xdotool mousemove_relative 30 20
sleep 0.3
xdotool mousemove_relative -- -1000 0
sleep 0.3
xdotool mousemove_relative 5 1000
sleep 0.3
xdotool mousedown 1 sleep 0.2 mouseup 1
