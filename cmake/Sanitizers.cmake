# Checked builds. Both options change the flags of every target, JUCE's modules included, so
# this file is included before any target is defined.
#
#   PLUGINSETUP_SANITIZE=ON  AddressSanitizer + UndefinedBehaviorSanitizer (scripts/test-sanitize)
#   PLUGINSETUP_FUZZ=ON      the same plus libFuzzer coverage, and the fuzz targets of tests/fuzz
#                            (clang only; scripts/fuzz)
#
# A plain build also gets checked copies of the test runners (PLUGINSETUP_CHECKED_TESTS,
# tests/CMakeLists.txt): the installer's code and the tests with both sanitizers, over the same
# uninstrumented JUCE library, so that every scripts/test run is also a sanitizer run without
# compiling JUCE a second time.
option(PLUGINSETUP_SANITIZE "Build everything with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(PLUGINSETUP_FUZZ "Build the libFuzzer targets (clang); implies the sanitizers" OFF)
option(PLUGINSETUP_CHECKED_TESTS "Also build and run the tests with the sanitizers over the plain JUCE library" ON)

# Undefined behaviour stops the program, so that a test run cannot pass over it.
set(PLUGINSETUP_SANITIZER_FLAGS
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)

# What the sanitizer runtimes are told when a test runs: leaks that system libraries keep until
# exit are suppressed by tests/sanitizers/lsan.supp, nothing else.
set(PLUGINSETUP_SANITIZER_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:check_initialization_order=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_CURRENT_LIST_DIR}/../tests/sanitizers/lsan.supp:print_suppressions=0"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")

# Builds one target with both sanitizers (for the checked copies in a plain build).
function(pluginsetup_sanitize target)
    target_compile_options(${target} PRIVATE ${PLUGINSETUP_SANITIZER_FLAGS})
    target_link_options(${target} PRIVATE -fsanitize=address,undefined)
endfunction()

if(PLUGINSETUP_SANITIZE OR PLUGINSETUP_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
        message(FATAL_ERROR "The sanitizer build needs GCC or Clang")
    endif()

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
