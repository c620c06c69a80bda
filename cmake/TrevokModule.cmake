# trevok_add_module(NAME SOURCES... [OUTPUT_DIRECTORY dir])
#
# Compiles C sources as 32-bit freestanding code against the module SDK,
# combines the objects (with the SDK's support routines and libgcc's helpers)
# into one relocatable, and makes NAME.tbm from it with trevok-module. The
# module is built by the target NAME; the path is in the target property
# TREVOK_MODULE_FILE.

set(TREVOK_SDK_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools/sdk CACHE INTERNAL "")

find_program(TREVOK_MODULE_CC NAMES gcc REQUIRED)
# Float arithmetic in SSE registers: the emulator runs x87 code many times
# slower, and x87 float-to-int conversions rewrite the control word around
# every conversion. Results match the x87 under the guest's control word
# (single precision, round to nearest) for floats; doubles gain precision.
set(TREVOK_MODULE_CFLAGS
  -m32 -march=i686 -msse2 -mfpmath=sse -O2 -std=gnu11
  -ffreestanding -fno-pic -fno-pie -fno-common
  -fno-stack-protector -fno-asynchronous-unwind-tables -fno-unwind-tables
  -fcf-protection=none -fno-tree-loop-distribute-patterns
  -ffunction-sections
  -Wall -Wno-unused-function -Wno-infinite-recursion
)

function(trevok_add_module name)
  cmake_parse_arguments(MODULE "" "OUTPUT_DIRECTORY" "" ${ARGN})
  set(sources ${MODULE_UNPARSED_ARGUMENTS} ${TREVOK_SDK_SOURCE_DIR}/support.c)
  if(NOT MODULE_OUTPUT_DIRECTORY)
    set(MODULE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name}.module)
  set(objects)
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(stem ${source} NAME_WE)
    set(object ${work}/${stem}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${work}
      COMMAND ${TREVOK_MODULE_CC} ${TREVOK_MODULE_CFLAGS}
              -I${TREVOK_SDK_SOURCE_DIR}/include -I${TREVOK_SDK_GENERATED_DIR}
              -MD -MF ${object}.d -c ${source} -o ${object}
      DEPFILE ${object}.d
      DEPENDS ${source} ${TREVOK_SDK_SOURCE_DIR}/include/trevok/module.h
              ${TREVOK_SDK_GENERATED_DIR}/trevok/commands.h
      COMMENT "Compiling module source ${stem}.c for ${name}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(module ${MODULE_OUTPUT_DIRECTORY}/${name}.tbm)
  add_custom_command(
    OUTPUT ${module}
    COMMAND sh -c "ld -m elf_i386 -r -o \"$0\" \"$@\" `${TREVOK_MODULE_CC} -m32 -print-libgcc-file-name`"
            ${work}/${name}.o ${objects}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${MODULE_OUTPUT_DIRECTORY}
    COMMAND trevok-module from-elf ${work}/${name}.o -o ${module}
    DEPENDS ${objects} trevok-module
    COMMENT "Making module ${name}.tbm"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${module})
  add_dependencies(${name} trevok_sdk_header)
  set_target_properties(${name} PROPERTIES TREVOK_MODULE_FILE ${module})
endfunction()
