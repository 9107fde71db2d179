# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model) against Qt
# built for Windows (scripts/build-qt-windows.sh). Used both to build that Qt and to build the
# programs against it.
#
# Unlike toolchain-mingw64.cmake, nothing is linked statically here: Qt is a set of DLLs
# that share one C++ runtime with the program, so libstdc++, libgcc and winpthread are
# shipped as DLLs beside the programs (zelk links zlib itself, statically).
#
# ZELK_QT_WINDOWS_PREFIX names that Qt's install folder; find_package looks there and in
# the MinGW sysroot only, never in the Linux system.
include(${CMAKE_CURRENT_LIST_DIR}/mingw64-common.cmake)

if(ZELK_QT_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ZELK_QT_WINDOWS_PREFIX})
endif()
# try_compile projects read this file again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELK_QT_WINDOWS_PREFIX)
