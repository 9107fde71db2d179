# Cross build for 64-bit Windows with Debian's MinGW-w64 (packages g++-mingw-w64-x86-64-posix,
# libz-mingw-w64-dev).
#
# Every program is linked fully static (libgcc, libstdc++, winpthread, zlib), so the .exe
# runs under Wine or on a Windows machine without hunting for DLLs.
include(${CMAKE_CURRENT_LIST_DIR}/mingw64-common.cmake)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
