# The JUCE modules library in a MinGW-w64 cross build (included from JuceModules.cmake).
#
# Debian's JUCE never compiles its bundled zlib, libpng and libjpeg: zlib comes from
# libz-mingw-w64-dev, libpng and libjpeg-turbo are static libraries cross-built by
# scripts/build-windows into PLUGINSETUP_WINDOWS_DEPS (found through CMAKE_FIND_ROOT_PATH).
find_path(PLUGINSETUP_PNG_INCLUDE_DIR png.h REQUIRED)
find_path(PLUGINSETUP_JPEG_INCLUDE_DIR jpegint.h REQUIRED)
find_library(PLUGINSETUP_PNG_LIBRARY NAMES libpng16.a libpng.a REQUIRED)
find_library(PLUGINSETUP_JPEG_LIBRARY NAMES libjpeg.a REQUIRED)
find_library(PLUGINSETUP_ZLIB_LIBRARY NAMES libz.a REQUIRED)

target_include_directories(pluginsetup_juce_gui PRIVATE
    "${PLUGINSETUP_PNG_INCLUDE_DIR}" "${PLUGINSETUP_JPEG_INCLUDE_DIR}")
target_link_libraries(pluginsetup_juce_gui PUBLIC
    "${PLUGINSETUP_PNG_LIBRARY}" "${PLUGINSETUP_JPEG_LIBRARY}" "${PLUGINSETUP_ZLIB_LIBRARY}")

# 32-bit MinGW only: JUCE's COM helper header replaces __uuidof with a template of its own,
# which does not compile for expressions (IID_PPV_ARGS in the accessibility code) and gives
# null GUIDs for interfaces JUCE does not declare itself. juce_graphics and juce_gui_basics are
# compiled through wrapper translation units that switch to MinGW-w64's __mingw_uuidof, the
# scheme 64-bit MinGW builds use; the module sources stay untouched.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    foreach(module juce_graphics juce_gui_basics)
        get_target_property(module_sources ${module} INTERFACE_SOURCES)
        list(FILTER module_sources EXCLUDE REGEX "/${module}\\.cpp$")
        set_property(TARGET ${module} PROPERTY INTERFACE_SOURCES "${module_sources}")
    endforeach()

    target_sources(pluginsetup_juce_gui PRIVATE
        "${PROJECT_SOURCE_DIR}/app/windows/JuceGraphicsMinGW32.cpp"
        "${PROJECT_SOURCE_DIR}/app/windows/JuceGuiBasicsMinGW32.cpp")
endif()
