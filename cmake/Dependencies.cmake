# Outside libraries beyond SDL2 and Unicorn; cmake/Layers.cmake says which
# folder of src/ wraps each.
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(FLUIDSYNTH REQUIRED IMPORTED_TARGET fluidsynth)
pkg_check_modules(LIBXMP REQUIRED IMPORTED_TARGET libxmp)
pkg_check_modules(SNDFILE REQUIRED IMPORTED_TARGET sndfile)
pkg_check_modules(ENET REQUIRED IMPORTED_TARGET libenet)

find_path(FREEIMAGE_INCLUDE_DIR FreeImage.h REQUIRED)
find_library(FREEIMAGE_LIBRARY freeimage REQUIRED)
add_library(FreeImage::FreeImage UNKNOWN IMPORTED)
set_target_properties(FreeImage::FreeImage PROPERTIES
  IMPORTED_LOCATION ${FREEIMAGE_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${FREEIMAGE_INCLUDE_DIR})

# Libraries a program may never use are loaded when it first needs them
# (src/platform/os/SharedLibrary.h), so that start-up does not load them and
# the dozens of libraries they pull in; the emulator (Unicorn) is one of them,
# loaded for modules only. Their wrapper is compiled with their
# headers only and learns the name to load each by (its soname) from
# TREVOK_<NAME>_LIBRARY. Makes the target <name>_when_needed.
function(trevok_loaded_when_needed name target library)
  execute_process(COMMAND ${CMAKE_OBJDUMP} -p ${library} OUTPUT_VARIABLE dump ERROR_QUIET)
  if(dump MATCHES "SONAME +([^ \n]+)")
    set(soname ${CMAKE_MATCH_1})
  else()
    get_filename_component(soname ${library} NAME)
  endif()
  string(TOUPPER ${name} upper)
  add_library(${name}_when_needed INTERFACE)
  target_include_directories(${name}_when_needed INTERFACE
    $<TARGET_PROPERTY:${target},INTERFACE_INCLUDE_DIRECTORIES>)
  target_compile_options(${name}_when_needed INTERFACE
    $<TARGET_PROPERTY:${target},INTERFACE_COMPILE_OPTIONS>)
  target_compile_definitions(${name}_when_needed INTERFACE TREVOK_${upper}_LIBRARY="${soname}")
  target_link_libraries(${name}_when_needed INTERFACE ${CMAKE_DL_LIBS})
  set(TREVOK_${upper}_SONAME ${soname} PARENT_SCOPE)
endfunction()

# The first of a pkg-config module's libraries whose file name holds `stem`.
function(trevok_library_file out prefix stem)
  foreach(file ${${prefix}_LINK_LIBRARIES})
    get_filename_component(file_name ${file} NAME)
    if(file_name MATCHES "^lib${stem}")
      set(${out} ${file} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "No ${stem} library among ${${prefix}_LINK_LIBRARIES}")
endfunction()

trevok_library_file(unicorn_file UNICORN unicorn)
trevok_library_file(fluidsynth_file FLUIDSYNTH fluidsynth)
trevok_library_file(xmp_file LIBXMP xmp)
trevok_library_file(sndfile_file SNDFILE sndfile)
trevok_loaded_when_needed(unicorn PkgConfig::UNICORN ${unicorn_file})
trevok_loaded_when_needed(fluidsynth PkgConfig::FLUIDSYNTH ${fluidsynth_file})
trevok_loaded_when_needed(xmp PkgConfig::LIBXMP ${xmp_file})
trevok_loaded_when_needed(sndfile PkgConfig::SNDFILE ${sndfile_file})
trevok_loaded_when_needed(freeimage FreeImage::FreeImage ${FREEIMAGE_LIBRARY})
