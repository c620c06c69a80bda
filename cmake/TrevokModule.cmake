# trevok_add_module(NAME SOURCES... [OUTPUT_DIRECTORY dir] [ALLOW_UNKNOWN_IMPORTS])
#
# Compiles C sources as 32-bit freestanding code against the module SDK,
# combines the objects (with the SDK's support routines and libgcc's helpers)
# into one relocatable, and makes NAME.tbm from it with trevok-module, which
# refuses imports that no runtime command or support routine answers (unless
# ALLOW_UNKNOWN_IMPORTS: a module meant for a host that registers more). The
# module is built by the target NAME; the path is in the target property
# TREVOK_MODULE_FILE.
#
# The same function serves the runtime's own build and an installed SDK
# (find_package(Trevok)); whoever includes this file first sets
#   TREVOK_SDK_INCLUDE_DIRS     folders holding trevok/module.h and trevok/commands.h
#   TREVOK_SDK_SUPPORT_SOURCE   support.c
#   TREVOK_MODULE_TOOL          the trevok-module executable (a target or a path)
#   TREVOK_SDK_HEADER_TARGET    a target that makes commands.h (empty when installed)

find_program(TREVOK_MODULE_CC NAMES gcc REQUIRED)
find_program(TREVOK_MODULE_LD NAMES ld REQUIRED)

# Only the compiler's own freestanding headers (stdint.h, stddef.h, stdarg.h,
# stdbool.h, float.h, limits.h) are in reach: the host's C library does not
# exist in a module, so including its headers must fail at compile time.
# gcc's limits.h asks for the C library's own one unless told it is there.
execute_process(COMMAND ${TREVOK_MODULE_CC} -m32 -print-file-name=include
                OUTPUT_VARIABLE TREVOK_MODULE_CC_INCLUDE OUTPUT_STRIP_TRAILING_WHITESPACE)
execute_process(COMMAND ${TREVOK_MODULE_CC} -m32 -print-libgcc-file-name
                OUTPUT_VARIABLE TREVOK_MODULE_LIBGCC OUTPUT_STRIP_TRAILING_WHITESPACE)

# Float arithmetic in SSE registers: the emulator runs x87 code many times
# slower, and x87 float-to-int conversions rewrite the control word around
# every conversion. Results match the x87 under the guest's control word
# (single precision, round to nearest) for floats; doubles gain precision.
# Frame pointers and no sibling calls let a runtime error name every caller.
# A call of an undeclared command or a pointer of the wrong type is an error.
set(TREVOK_MODULE_CFLAGS
  -m32 -march=i686 -msse2 -mfpmath=sse -O2 -std=gnu11
  -ffreestanding -fno-pic -fno-pie -fno-common
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fcf-protection=none -fno-tree-loop-distribute-patterns
  -ffunction-sections -fno-omit-frame-pointer -fno-optimize-sibling-calls
  -nostdinc -isystem ${TREVOK_MODULE_CC_INCLUDE} -D_LIBC_LIMITS_H_
  -Wall -Wno-unused-function -Wno-infinite-recursion
  -Werror=implicit-function-declaration -Werror=incompatible-pointer-types
  -Werror=int-conversion
)

function(trevok_add_module name)
  cmake_parse_arguments(MODULE "ALLOW_UNKNOWN_IMPORTS" "OUTPUT_DIRECTORY" "" ${ARGN})
  set(sources ${MODULE_UNPARSED_ARGUMENTS} ${TREVOK_SDK_SUPPORT_SOURCE})
  if(NOT MODULE_OUTPUT_DIRECTORY)
    set(MODULE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(include_flags)
  foreach(dir ${TREVOK_SDK_INCLUDE_DIRS})
    list(APPEND include_flags -I${dir})
  endforeach()
  # Objects in a folder of their own, named after their sources (a second
  # source with the same name gets a number), so no source name can clash
  # with the combined object.
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.module)
  set(objects)
  set(stems)
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    set(unique ${stem})
    set(count 1)
    while(unique IN_LIST stems)
      math(EXPR count "${count} + 1")
      set(unique ${stem}-${count})
    endwhile()
    list(APPEND stems ${unique})
    set(object ${work}/objects/${unique}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}/objects
      COMMAND ${TREVOK_MODULE_CC} ${TREVOK_MODULE_CFLAGS} ${include_flags}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPFILE ${object}.d
      DEPENDS ${source} ${TREVOK_SDK_HEADERS}
      COMMENT "Compiling module source ${stem}.c for ${name}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(check)
  if(MODULE_ALLOW_UNKNOWN_IMPORTS)
    set(check --allow-unknown-imports)
  endif()
  set(module ${MODULE_OUTPUT_DIRECTORY}/${name}.tbm)
  set(combined ${work}/${name}.o)
  add_custom_command(
    OUTPUT ${module}
    COMMAND ${TREVOK_MODULE_LD} -m elf_i386 -r -o ${combined} ${objects} ${TREVOK_MODULE_LIBGCC}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MODULE_OUTPUT_DIRECTORY}
    COMMAND ${TREVOK_MODULE_TOOL} from-elf ${check} ${combined} -o ${module}
    DEPENDS ${objects} ${TREVOK_MODULE_TOOL}
    COMMENT "Making module ${name}.tbm"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${module})
  if(TREVOK_SDK_HEADER_TARGET)
    add_dependencies(${name} ${TREVOK_SDK_HEADER_TARGET})
  endif()
  set_target_properties(${name} PROPERTIES TREVOK_MODULE_FILE ${module})
endfunction()

# trevok_add_basic_program(NAME MAIN.tb [INCLUDED.tb...] [OUTPUT_DIRECTORY dir]
#                          [EXECUTABLE] [NATIVE] [DEBUG] [NO_CHECKS])
#
# Compiles a Trevok BASIC program with trevok-basic into NAME.tbm, or with
# EXECUTABLE into the stand-alone executable NAME (the runtime bound in);
# NATIVE compiles it for this machine (the native tier: NAME.tbn, or the
# executable with the native module bound in). The
# first source is the program's main file; the others are the files it
# includes, listed so that the program is built again when one changes. DEBUG
# adds the debugger hooks, NO_CHECKS leaves out bounds and Null checks. The
# output's path is in the target property TREVOK_MODULE_FILE. The tool is
# TREVOK_BASIC_TOOL (a target in this tree, a path when installed).
function(trevok_add_basic_program name main)
  cmake_parse_arguments(PROGRAM "EXECUTABLE;NATIVE;DEBUG;NO_CHECKS" "OUTPUT_DIRECTORY" "" ${ARGN})
  if(NOT PROGRAM_OUTPUT_DIRECTORY)
    set(PROGRAM_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_filename_component(main ${main} ABSOLUTE)
  set(included)
  foreach(source ${PROGRAM_UNPARSED_ARGUMENTS})
    get_filename_component(source ${source} ABSOLUTE)
    list(APPEND included ${source})
  endforeach()
  set(options)
  if(PROGRAM_DEBUG)
    list(APPEND options --debug)
  endif()
  if(PROGRAM_NO_CHECKS)
    list(APPEND options --no-checks)
  endif()
  set(extension .tbm)
  if(PROGRAM_NATIVE)
    list(APPEND options --native)
    set(extension .tbn)
  endif()
  # Binding copies the stand-alone runtime that sits beside the tool.
  set(stub)
  if(PROGRAM_EXECUTABLE)
    set(output ${PROGRAM_OUTPUT_DIRECTORY}/${name})
    if(TARGET trevok_exe)
      set(stub trevok_exe)
    endif()
  else()
    set(output ${PROGRAM_OUTPUT_DIRECTORY}/${name}${extension})
  endif()
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PROGRAM_OUTPUT_DIRECTORY}
    COMMAND ${TREVOK_BASIC_TOOL} ${options} ${main} -o ${output}
    DEPENDS ${main} ${included} ${TREVOK_BASIC_TOOL} ${stub}
    COMMENT "Compiling Trevok BASIC program ${name}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
  set_target_properties(${name} PROPERTIES TREVOK_MODULE_FILE ${output})
endfunction()
