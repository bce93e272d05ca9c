# Warnings are errors in the project's own code, never in JUCE's.
function(pluginsetup_strict_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_compile_options(${target} PRIVATE -Wall -Wextra -Werror)
        target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    endif()
endfunction()

# The installer's own libraries also take JUCE's recommended warnings (shadowing, sign
# conversions, switches over enums, pedantic C++), as errors like the rest.
function(pluginsetup_juce_warnings target)
    if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        target_link_libraries(${target} PRIVATE juce::juce_recommended_warning_flags)
    endif()
endfunction()
