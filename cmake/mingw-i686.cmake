# Cross toolchain: 32-bit Windows (the product), Debian's g++-mingw-w64-i686-posix.
set(PLUGINSETUP_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
