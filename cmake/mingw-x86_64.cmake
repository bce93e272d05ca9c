# Cross toolchain: 64-bit Windows (the test twin), Debian's g++-mingw-w64-x86-64-posix.
set(PLUGINSETUP_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include("${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake")
