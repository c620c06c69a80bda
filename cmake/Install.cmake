# cmake --install build --prefix PREFIX puts in PREFIX:
#   bin/        trevok, trevok-run, trevok-module, trevok-assets, and the
#               pelkin-varlo launcher (game/CMakeLists.txt)
#   lib/        libtrevok.so; lib/pelkin-varlo/ the game with its folders
#   include/    the runtime interface and the module SDK headers
#   share/trevok/sdk/  the SDK's support routines and the CMake function
include(GNUInstallDirs)

foreach(tool trevok_exe trevok-run trevok-module trevok-assets trevok-sdk-header)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
install(TARGETS trevok LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/include/trevok DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(DIRECTORY ${CMAKE_SOURCE_DIR}/tools/sdk/include/trevok DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${TREVOK_SDK_GENERATED_DIR}/trevok/commands.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/trevok)
install(FILES ${CMAKE_SOURCE_DIR}/tools/sdk/support.c ${CMAKE_SOURCE_DIR}/cmake/TrevokModule.cmake
        DESTINATION ${CMAKE_INSTALL_DATADIR}/trevok/sdk)
