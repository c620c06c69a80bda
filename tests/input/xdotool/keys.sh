# a; Shift+a; F1; Right held; Left Up Down, keypad Enter, Space, Enter; Escape.
xdotool key --delay 150 a
xdotool keydown Shift_L sleep 0.2 key a sleep 0.2 keyup Shift_L sleep 0.2
xdotool key --delay 150 F1
xdotool keydown Right sleep 0.3 keyup Right sleep 0.2
xdotool key --delay 150 Left Up Down KP_Enter space Return
sleep 0.3
xdotool key Escape
