cmake_minimum_required(VERSION 3.22)

# Fails when a subsystem folder includes a header of a folder above it: the engine must never
# know the tiles or the wizard, the payload never the engine, and so on.
#
#   cmake -DSOURCE_DIR=<project> [-DMIN_SOURCES=<n>] -P CheckIncludes.cmake
#
# Every include, in quotes or in angle brackets, is resolved as the compiler may resolve it:
# against the including file's folder and against the project root. Whichever file of the
# project it names, the folder that file lies in counts.
set(allowed_platform   "")
set(allowed_payload    "platform")
set(allowed_settings   "platform")
set(allowed_engine     "platform;payload;settings")
set(allowed_targets    "platform;payload;settings;engine")
set(allowed_appearance "platform")
set(allowed_wizard     "platform;payload;settings;engine;targets;appearance")
set(allowed_app        "platform;payload;settings;engine;targets;appearance;wizard")
set(layers platform payload settings engine targets appearance wizard app)

if(NOT DEFINED MIN_SOURCES)
    set(MIN_SOURCES 20)
endif()

get_filename_component(root "${SOURCE_DIR}" REALPATH)
set(violations "")
set(checked 0)

foreach(layer IN LISTS layers)
    file(GLOB_RECURSE sources "${root}/${layer}/*.h" "${root}/${layer}/*.cpp")

    foreach(source IN LISTS sources)
        math(EXPR checked "${checked} + 1")
        get_filename_component(here "${source}" DIRECTORY)
        file(STRINGS "${source}" includes REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")

        foreach(line IN LISTS includes)
            string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" name "${line}")

            foreach(base IN ITEMS "${here}" "${root}")
                get_filename_component(target "${name}" REALPATH BASE_DIR "${base}")

                if(NOT EXISTS "${target}" OR IS_DIRECTORY "${target}")
                    continue()
                endif()

                file(RELATIVE_PATH inside "${root}" "${target}")

                if(inside MATCHES "^\\.\\./")
                    continue()
                endif()

                string(REGEX REPLACE "/.*" "" folder "${inside}")

                if(NOT folder STREQUAL layer AND folder IN_LIST layers AND NOT folder IN_LIST allowed_${layer})
                    file(RELATIVE_PATH shown "${root}" "${source}")
                    string(STRIP "${line}" shownLine)
                    string(APPEND violations "  ${shown}: ${shownLine}\n")
                    break()
                endif()
            endforeach()
        endforeach()
    endforeach()
endforeach()

if(checked LESS MIN_SOURCES)
    message(FATAL_ERROR "Only ${checked} sources found below ${SOURCE_DIR}: wrong folder?")
endif()

if(violations)
    message(FATAL_ERROR "Includes against the direction of the layers:\n${violations}")
endif()

message(STATUS "${checked} sources, every include points downward")
