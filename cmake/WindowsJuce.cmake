# Finding Debian's JUCE from a MinGW-w64 cross build.
#
# The package lives in the build machine's multiarch folder, outside the cross sysroot, and its
# JUCEConfigVersion.cmake was generated on amd64: it declares any consumer whose pointer size
# is not 8 unsuitable. The modules are sources, so the pointer size does not matter to them;
# it is hidden from the version check only.
file(GLOB _pluginsetup_juce_dirs LIST_DIRECTORIES true
    /usr/lib/*/cmake/JUCE-7.0.5 /usr/lib/cmake/JUCE-7.0.5)

set(_pluginsetup_sizeof_void_p "${CMAKE_SIZEOF_VOID_P}")
unset(CMAKE_SIZEOF_VOID_P)

find_package(JUCE 7.0.5 CONFIG REQUIRED
    HINTS ${_pluginsetup_juce_dirs}
    NO_CMAKE_FIND_ROOT_PATH)

set(CMAKE_SIZEOF_VOID_P "${_pluginsetup_sizeof_void_p}")
unset(_pluginsetup_sizeof_void_p)
unset(_pluginsetup_juce_dirs)
