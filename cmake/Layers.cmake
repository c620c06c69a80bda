# The layers of src/, lowest first: one line per layer, the folders on it
# separated by blanks. A folder includes only from folders on lower lines (and
# from include/trevok, the public interface); folders on the same line never
# include each other. Each folder is a static library linking the line below
# it; the suite's Layers test (cmake/CheckLayers.cmake) fails on an include
# that runs back up. A new folder under src/ needs a place here.
set(TREVOK_LAYERS
  "platform basic"        # SDL, FreeType, the emulator, the kernel; the BASIC front end, which needs none of the runtime
  "runtime"               # errors, handler templates, handle tables, registry types, the Run
  "cpu"                   # guest memory, thunks, the executor, the module loader
  "language"              # strings, arrays, objects, math: what compiled code calls
  "input io"              # devices; streams, files and banks
  "graphics audio"        # the display and console, sound
  "net"                   # sockets and multiplay (the set-up dialog draws with graphics)
  "host"                  # the window, the program's state, system and core commands
  "frame"                 # the module table, the run frame, the Runtime object
  "replay"                # recording and replaying runs, through the Runtime object
)
