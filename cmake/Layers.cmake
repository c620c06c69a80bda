# The layers of src/, lowest first: one line per layer, the folders on it
# separated by blanks. A folder includes only from folders on lower lines (and
# from include/trevok, the public interface); folders on the same line never
# include each other. Each folder is a static library linking the line below
# it; the suite's Layers test (cmake/CheckLayers.cmake) fails on an include
# that runs back up. A new folder under src/ needs a place here.
set(TREVOK_LAYERS
  "platform basic"        # SDL, FreeType, fontconfig, FluidSynth, libxmp, libsndfile, ENet, FreeImage, the kernel;
                          # the Trevok BASIC front end, which needs none of the runtime
  "formats"               # file formats: module images, ELF sections, the resource table
  "runtime"               # errors, handler templates, handle tables, registry types, the Run
  "cpu"                   # the emulator, guest memory, thunks, the executor, the module loader
  "language"              # strings, arrays, objects, math: what compiled code calls
  "input io"              # devices; streams, files and banks
  "graphics audio"        # the display and console, sound
  "net"                   # sockets and net games (the set-up dialog draws with graphics)
  "host"                  # the window, the program's state, system and core commands
  "launch"                # the module table, launching a program, the Runtime object, hosting helpers
  "replay"                # recording and replaying runs, through the Runtime object
)

# The outside libraries and the one folder that wraps each: only that folder
# links them (privately, so no other folder even finds their headers where
# they live in a folder of their own, as SDL's and FreeType's do) and only it
# includes their headers (the Layers test checks the rest, whose headers sit
# in the compiler's default path). TREVOK_WRAPPED_<folder> lists link targets
# (defined in cmake/Dependencies.cmake), TREVOK_HEADERS_<folder> the first
# component of the headers' names (SDL covers SDL_audio.h and the like).
# FluidSynth, libxmp, libsndfile, FreeImage and Unicorn are loaded when first
# needed: the wrapper has their headers only (cmake/Dependencies.cmake).
set(TREVOK_WRAPPED_platform
  PkgConfig::SDL2 PkgConfig::FREETYPE PkgConfig::FONTCONFIG PkgConfig::ENET
  fluidsynth_when_needed xmp_when_needed sndfile_when_needed freeimage_when_needed)
set(TREVOK_HEADERS_platform
  SDL SDL2 ft2build freetype fontconfig fluidsynth xmp sndfile enet FreeImage)
set(TREVOK_WRAPPED_cpu unicorn_when_needed)
set(TREVOK_HEADERS_cpu unicorn)
