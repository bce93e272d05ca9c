# The JUCE modules, compiled once without our warning flags, as two libraries:
#
#   pluginsetup_juce_base   core, events, data structures: all that the engine and the layers
#                           below it may use (no window, no graphics)
#   pluginsetup_juce_gui    graphics and GUI basics, on top of the base: the target rows, the
#                           wizard, the look and feel and the application
#
# Their include paths are handed on as system includes so that JUCE's headers never trip
# -Werror in our code.
add_library(pluginsetup_juce_base STATIC)

target_link_libraries(pluginsetup_juce_base
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
    PUBLIC
        juce::juce_recommended_config_flags)

target_compile_definitions(pluginsetup_juce_base PUBLIC
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_XINERAMA=0
    JUCE_APPLICATION_NAME_STRING="${PLUGINSETUP_APPLICATION_NAME}"
    JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}")

target_include_directories(pluginsetup_juce_base SYSTEM INTERFACE
    $<TARGET_PROPERTY:pluginsetup_juce_base,INCLUDE_DIRECTORIES>)
target_compile_definitions(pluginsetup_juce_base INTERFACE
    $<TARGET_PROPERTY:pluginsetup_juce_base,COMPILE_DEFINITIONS>)

# The GUI modules' own sources only: linking JUCE's module targets would compile the base
# modules they depend on a second time.
add_library(pluginsetup_juce_gui STATIC)
target_link_libraries(pluginsetup_juce_gui PUBLIC pluginsetup_juce_base)

if(MINGW)
    include("${CMAKE_CURRENT_LIST_DIR}/WindowsJuceModules.cmake")
endif()

foreach(module juce_graphics juce_gui_basics)
    get_target_property(module_sources ${module} INTERFACE_SOURCES)
    get_target_property(module_definitions ${module} INTERFACE_COMPILE_DEFINITIONS)
    get_target_property(module_libraries ${module} INTERFACE_LINK_LIBRARIES)

    if(module_sources)
        target_sources(pluginsetup_juce_gui PRIVATE ${module_sources})
    endif()

    target_compile_definitions(pluginsetup_juce_gui PUBLIC ${module_definitions})

    # What the module needs from the system (X11, FreeType, Windows libraries), not the other
    # modules: those are in the base library.
    foreach(library IN LISTS module_libraries)
        if(NOT library MATCHES "^(juce::)?juce_")
            target_link_libraries(pluginsetup_juce_gui PUBLIC ${library})
        endif()
    endforeach()
endforeach()

# Debian's JUCE uses the system image libraries; JUCE links them into its own app targets
# only, so a library of modules has to name them itself.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(pluginsetup_juce_gui PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()
