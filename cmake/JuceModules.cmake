# The JUCE modules are compiled once, into their own static library, without our warning
# flags. Their include paths are handed on as system includes so that JUCE's headers never
# trip -Werror in our code.
add_library(pluginsetup_juce STATIC)

target_link_libraries(pluginsetup_juce
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
    PUBLIC
        juce::juce_recommended_config_flags)

# Debian's JUCE uses the system image libraries; JUCE links them into its own app targets
# only, so a library of modules has to name them itself.
if(TARGET juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
    target_link_libraries(pluginsetup_juce PUBLIC juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

target_compile_definitions(pluginsetup_juce PUBLIC
    JUCE_MODAL_LOOPS_PERMITTED=1
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_STANDALONE_APPLICATION=1
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_USE_XINERAMA=0
    JUCE_APPLICATION_NAME_STRING="PluginSetup"
    JUCE_APPLICATION_VERSION_STRING="1.0.0")

target_include_directories(pluginsetup_juce SYSTEM INTERFACE
    $<TARGET_PROPERTY:pluginsetup_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(pluginsetup_juce INTERFACE
    $<TARGET_PROPERTY:pluginsetup_juce,COMPILE_DEFINITIONS>)

if(MINGW)
    include("${CMAKE_CURRENT_LIST_DIR}/WindowsJuceModules.cmake")
endif()
