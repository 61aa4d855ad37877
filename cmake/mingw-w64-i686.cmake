# 32-bit Windows: for the 32-bit vendor libraries, which only a 32-bit program can load.
set(MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
