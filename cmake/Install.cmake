# cmake --install build --prefix PREFIX puts in PREFIX:
#   bin/        trevok, trevok-run, trevok-module, trevok-basic, trevok-assets, and the
#               pelkin-varlo launcher (game/CMakeLists.txt)
#   lib/        libtrevok.so; lib/pelkin-varlo/ the game with its folders;
#               lib/cmake/Trevok/ the CMake package (find_package(Trevok));
#               lib/pkgconfig/ trevok.pc (hosts) and trevok-sdk.pc (modules)
#   include/    the runtime interface and the module SDK headers
#   share/trevok/sdk/  the SDK's support routines and the CMake function
#   share/trevok/editors/  the TextMate grammar and the VS Code extension
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

foreach(tool trevok_exe trevok-run trevok-module trevok-basic trevok-assets trevok-sdk-header)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS trevok LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${PROJECT_BINARY_DIR}/editors/ DESTINATION ${CMAKE_INSTALL_DATADIR}/trevok/editors)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/trevok DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/tools/sdk/include/trevok DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${TREVOK_SDK_GENERATED_DIR}/trevok/commands.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevok)
set(TREVOK_SDK_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/trevok/sdk)
install(FILES ${PROJECT_SOURCE_DIR}/tools/sdk/support.c ${PROJECT_SOURCE_DIR}/cmake/TrevokModule.cmake
        DESTINATION ${TREVOK_SDK_INSTALL_DIR})

# The CMake package, for an install (paths relative to wherever the prefix
# ends up) and for this build tree (-DTrevok_DIR=build), which serves the
# SDK straight from the sources and the build.
set(TREVOK_PACKAGE_INSTALL_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Trevok)
set(TREVOK_VERSION 1.0.0)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/package/TrevokConfig.cmake.in
  ${PROJECT_BINARY_DIR}/package/TrevokConfig.cmake
  INSTALL_DESTINATION ${TREVOK_PACKAGE_INSTALL_DIR}
  PATH_VARS CMAKE_INSTALL_INCLUDEDIR CMAKE_INSTALL_BINDIR CMAKE_INSTALL_LIBDIR TREVOK_SDK_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/TrevokConfigVersion.cmake
  VERSION ${TREVOK_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/package/TrevokConfig.cmake
              ${PROJECT_BINARY_DIR}/package/TrevokConfigVersion.cmake
        DESTINATION ${TREVOK_PACKAGE_INSTALL_DIR})

configure_file(${PROJECT_SOURCE_DIR}/cmake/package/TrevokBuildTreeConfig.cmake.in
  ${PROJECT_BINARY_DIR}/TrevokConfig.cmake @ONLY)
configure_file(${PROJECT_BINARY_DIR}/package/TrevokConfigVersion.cmake
  ${PROJECT_BINARY_DIR}/TrevokConfigVersion.cmake COPYONLY)

# pkg-config: trevok for host programs that load the runtime, trevok-sdk for
# build systems other than CMake that compile modules.
# The prefix is found from where the file lies, so an install moved with
# --prefix (or after it) still points at itself.
string(JOIN " " TREVOK_MODULE_CFLAGS_TEXT ${TREVOK_MODULE_CFLAGS})
file(RELATIVE_PATH TREVOK_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" TREVOK_PC_TO_PREFIX "${TREVOK_PC_TO_PREFIX}")
foreach(pc trevok trevok-sdk)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/package/${pc}.pc.in ${PROJECT_BINARY_DIR}/package/${pc}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/package/${pc}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
endforeach()
