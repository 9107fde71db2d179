# Cross build for 64-bit Windows with Debian's MinGW-w64 (posix thread model) against Qt
# built for Windows (scripts/build-qt-windows.sh). Used both to build that Qt and to build the
# programs against it.
#
# Unlike toolchain-mingw64.cmake, nothing is linked statically here: Qt is a set of DLLs
# that share one C++ runtime with the program, so libstdc++, libgcc and winpthread are
# shipped as DLLs beside the programs.
#
# ZELK_QT_WINDOWS_PREFIX names that Qt's install folder; find_package looks there and in
# the MinGW sysroot only, never in the Linux system.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ZELK_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZELK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZELK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZELK_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZELK_MINGW_TRIPLE})
if(ZELK_QT_WINDOWS_PREFIX)
    list(APPEND CMAKE_FIND_ROOT_PATH ${ZELK_QT_WINDOWS_PREFIX})
endif()
# try_compile projects read this file again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZELK_QT_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zelk links zlib itself; the static library spares a zlib1.dll beside it.
set(ZLIB_USE_STATIC_LIBS ON)

# ctest runs the Windows programs through Wine, in the prefix the caller chose (WINEPREFIX).
find_program(ZELK_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(ZELK_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${ZELK_WINE})
endif()
