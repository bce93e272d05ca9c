# Shared part of the MinGW-w64 cross toolchains (Debian's posix-thread compilers).
# Set PLUGINSETUP_MINGW_TRIPLE and CMAKE_SYSTEM_PROCESSOR before including this file.
#
# PLUGINSETUP_WINDOWS_DEPS is the prefix of the image libraries cross-built by
# scripts/build-windows (static libpng and libjpeg-turbo); zlib comes from libz-mingw-w64-dev.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 6.1)

set(CMAKE_C_COMPILER   ${PLUGINSETUP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PLUGINSETUP_MINGW_TRIPLE}-g++-posix)
set(CMAKE_ASM_COMPILER ${PLUGINSETUP_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_RC_COMPILER  ${PLUGINSETUP_MINGW_TRIPLE}-windres)
set(CMAKE_AR           /usr/bin/${PLUGINSETUP_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB       /usr/bin/${PLUGINSETUP_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

# try_compile projects read this file again: hand the dependency prefix on to them.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PLUGINSETUP_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${PLUGINSETUP_MINGW_TRIPLE})
if(PLUGINSETUP_WINDOWS_DEPS)
    list(PREPEND CMAKE_FIND_ROOT_PATH "${PLUGINSETUP_WINDOWS_DEPS}")
endif()

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Only Windows system DLLs at run time: libgcc, libstdc++ and winpthread are linked in.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
