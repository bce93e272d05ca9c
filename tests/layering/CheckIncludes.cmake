cmake_minimum_required(VERSION 3.22)

# Fails when a subsystem folder includes a header of a folder above it: the engine must never
# know the tiles or the wizard, the payload never the engine, and so on.
#
#   cmake -DSOURCE_DIR=<project> -P CheckIncludes.cmake
set(allowed_platform   "")
set(allowed_payload    "platform")
set(allowed_settings   "platform")
set(allowed_engine     "platform;payload;settings")
set(allowed_targets    "platform;payload;settings;engine")
set(allowed_appearance "platform")
set(allowed_wizard     "platform;payload;settings;engine;targets;appearance")
set(allowed_app        "platform;payload;settings;engine;targets;appearance;wizard")
set(layers platform payload settings engine targets appearance wizard app)

set(violations "")
set(checked 0)

foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources "${SOURCE_DIR}/${layer}/*.h" "${SOURCE_DIR}/${layer}/*.cpp")

    foreach(source IN LISTS sources)
        math(EXPR checked "${checked} + 1")
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[a-z]+/")

        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([a-z]+)/.*" "\\1" folder "${line}")

            if(folder STREQUAL layer OR NOT folder IN_LIST layers)
                continue()
            endif()

            if(NOT folder IN_LIST allowed_${layer})
                file(RELATIVE_PATH shown "${SOURCE_DIR}" "${source}")
                string(APPEND violations "  ${shown}: ${line}\n")
            endif()
        endforeach()
    endforeach()
endforeach()

if(checked LESS 20)
    message(FATAL_ERROR "Only ${checked} sources found below ${SOURCE_DIR}: wrong folder?")
endif()

if(violations)
    message(FATAL_ERROR "Includes against the direction of the layers:\n${violations}")
endif()

message(STATUS "${checked} sources, every include points downward")
