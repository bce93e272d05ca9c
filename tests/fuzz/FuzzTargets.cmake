# libFuzzer targets over the archive side of the installer (PLUGINSETUP_FUZZ=ON, clang; scripts/fuzz).
# Included at the end of the top-level configuration (cmake/Sanitizers.cmake), when the
# installer's libraries exist.
add_executable(payload_archive_fuzzer "${CMAKE_CURRENT_LIST_DIR}/PayloadArchiveFuzzer.cpp")
target_include_directories(payload_archive_fuzzer PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(payload_archive_fuzzer PRIVATE pluginsetup)
target_link_options(payload_archive_fuzzer PRIVATE -fsanitize=fuzzer)
pluginsetup_strict_warnings(payload_archive_fuzzer)

# The seed corpus: small archives of every shape the installer meets, written by ZipBuilder.
add_executable(payload_fuzz_seeds "${CMAKE_CURRENT_LIST_DIR}/MakeSeeds.cpp")
target_include_directories(payload_fuzz_seeds PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_link_libraries(payload_fuzz_seeds PRIVATE pluginsetup pluginsetup_productzip)
pluginsetup_strict_warnings(payload_fuzz_seeds)

set_target_properties(payload_archive_fuzzer payload_fuzz_seeds PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/fuzz")
