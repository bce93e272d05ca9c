# Checked builds. Both options change the flags of every target, JUCE's modules included, so
# this file is included before any target is defined.
#
#   PLUGINSETUP_SANITIZE=ON  AddressSanitizer + UndefinedBehaviorSanitizer (scripts/test-sanitize)
#   PLUGINSETUP_FUZZ=ON      the same plus libFuzzer coverage, and the fuzz targets of tests/fuzz
#                            (clang only; scripts/fuzz)
option(PLUGINSETUP_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PLUGINSETUP_FUZZ "Build the libFuzzer targets (clang); implies the sanitizers" OFF)

if(PLUGINSETUP_SANITIZE OR PLUGINSETUP_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "The sanitizer build needs GCC or Clang")
    endif()

    # Undefined behaviour stops the program, so that a test run cannot pass over it.
    set(PLUGINSETUP_SANITIZER_FLAGS
        -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
    add_compile_options(${PLUGINSETUP_SANITIZER_FLAGS})
    add_link_options(-fsanitize=address,undefined)
endif()

if(PLUGINSETUP_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "PLUGINSETUP_FUZZ needs clang (CC=clang CXX=clang++)")
    endif()

    add_compile_options(-fsanitize=fuzzer-no-link)

    # The fuzz targets need the library targets, which exist only at the end of the top-level file.
    cmake_language(DEFER DIRECTORY "${CMAKE_SOURCE_DIR}"
                   CALL include "${CMAKE_SOURCE_DIR}/tests/fuzz/FuzzTargets.cmake")
endif()
