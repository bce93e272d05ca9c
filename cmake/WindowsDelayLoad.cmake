# Delay-loaded system DLLs for the Windows installer (included from app/CMakeLists.txt).
#
# Windows looks for a DLL in the program's own folder before System32 unless it is one of the
# KnownDLLs. The installer runs elevated from a Downloads folder that web pages and other
# programs can write to, so every DLL outside the KnownDLLs is delay-loaded: it is loaded on its
# first call, after the entry point (app/windows/SafeStart.c) has limited the search to System32.
#
# For each library named here a delay-import library replaces MinGW-w64's import library of the
# same name: dlltool makes it from the functions the import library lists, and it sits in a
# folder searched before the toolchain's own, so JUCE's "-lversion" and the like pick it up.
# tests/windows/check_exe.py fails on any normal import that is not a KnownDLL, and on any
# delay-import slot that does not lead to its loading thunk.
#
# The thunks are moved out of sections of code: the i386 linker drops the code of an import
# library's member whose own symbol nobody calls, and code that calls a function through its
# "__imp_" slot (every dllimport declaration) calls nobody's symbol. For a normal import that is
# dead code; here the slot's first value is the address of the thunk that loads the DLL, and with
# the thunk dropped it is 0: the 32-bit installer crashed on its first timeGetTime().
set(PLUGINSETUP_DELAY_LOADED_LIBRARIES version winmm wininet wsock32 dxgi dwmapi uxtheme)

function(pluginsetup_delay_load_system_dlls target)
    set(triple "${PLUGINSETUP_MINGW_TRIPLE}")
    find_program(PLUGINSETUP_DLLTOOL NAMES ${triple}-dlltool REQUIRED)
    find_program(PLUGINSETUP_NM NAMES ${triple}-nm REQUIRED)
    find_program(PLUGINSETUP_OBJCOPY NAMES ${triple}-objcopy REQUIRED)

    set(folder "${CMAKE_CURRENT_BINARY_DIR}/delay-load")
    file(MAKE_DIRECTORY "${folder}")

    foreach(name IN LISTS PLUGINSETUP_DELAY_LOADED_LIBRARIES)
        set(import_library "/usr/${triple}/lib/lib${name}.a")
        if(NOT EXISTS "${import_library}")
            message(FATAL_ERROR "No MinGW-w64 import library ${import_library} to delay-load ${name}.dll from")
        endif()

        # Every "__imp_" symbol is one function of the DLL; on i686 the C underscore goes and the
        # stdcall "@n" stays, which dlltool -k drops from the name looked up at run time.
        execute_process(COMMAND "${PLUGINSETUP_NM}" "${import_library}"
                        OUTPUT_VARIABLE symbols RESULT_VARIABLE failed)
        if(failed)
            message(FATAL_ERROR "${PLUGINSETUP_NM} could not read ${import_library}")
        endif()
        string(REGEX MATCHALL "[ \t]I __imp_[^\r\n]+" imports "${symbols}")
        set(exports "")
        foreach(symbol IN LISTS imports)
            string(REGEX REPLACE "^[ \t]I __imp_" "" function "${symbol}")
            if(CMAKE_SIZEOF_VOID_P EQUAL 4)
                string(REGEX REPLACE "^_" "" function "${function}")
            endif()
            string(APPEND exports "    ${function}\n")
        endforeach()
        if(exports STREQUAL "")
            message(FATAL_ERROR "${import_library} lists no function")
        endif()

        # Written only when it changes, so that a configure alone relinks nothing; the first line
        # names how the library is made, so that a change to that makes it anew.
        set(def "${folder}/${name}.def")
        set(content "; dlltool -k -y in this folder, thunks in .text$delay as data\nLIBRARY ${name}.dll\nEXPORTS\n${exports}")
        set(old_content "")
        if(EXISTS "${def}")
            file(READ "${def}" old_content)
        endif()
        if(NOT old_content STREQUAL content)
            file(WRITE "${def}" "${content}")
        endif()
        set(delay_library "${folder}/lib${name}.a")
        list(APPEND delay_libraries "${delay_library}")
        if(NOT EXISTS "${delay_library}" OR "${def}" IS_NEWER_THAN "${delay_library}")
            # (Run in the folder, so that no path goes into the names of its members.)
            execute_process(COMMAND "${PLUGINSETUP_DLLTOOL}" -k -d "${name}.def" -y "lib${name}.a"
                            WORKING_DIRECTORY "${folder}" RESULT_VARIABLE failed ERROR_VARIABLE errors)
            if(failed)
                message(FATAL_ERROR "dlltool could not make ${delay_library}: ${errors}")
            endif()
            # Still placed among the program's code (".text$*"), but flagged as data: see above.
            execute_process(COMMAND "${PLUGINSETUP_OBJCOPY}"
                                    "--rename-section" ".text=.text$delay,contents,alloc,load,readonly,data"
                                    "${delay_library}"
                            RESULT_VARIABLE failed ERROR_VARIABLE errors)
            if(failed)
                message(FATAL_ERROR "objcopy could not move the thunks of ${delay_library}: ${errors}")
            endif()
        endif()
    endforeach()

    # On i686 the thunks' common part leaves its two arguments for the helper to pop, as a
    # __stdcall function does: the helper it names and the one the toolchain defines must both be
    # that one, or the stack is off by 8 bytes after the first call into a delay-loaded DLL.
    if(CMAKE_SIZEOF_VOID_P EQUAL 4)
        execute_process(COMMAND "${PLUGINSETUP_NM}" "${delay_library}" OUTPUT_VARIABLE called)
        execute_process(COMMAND "${PLUGINSETUP_NM}" "/usr/${triple}/lib/libmingwex.a"
                        OUTPUT_VARIABLE defined ERROR_QUIET)
        if(NOT called MATCHES "U ___delayLoadHelper2@8" OR NOT defined MATCHES "T ___delayLoadHelper2@8")
            message(FATAL_ERROR "The delay-load thunks and MinGW-w64's libmingwex do not agree on "
                                "a __stdcall ___delayLoadHelper2@8")
        endif()
    endif()

    # Searched before the toolchain's own libraries: "-lversion" finds the delay-import library.
    # Named relative to the folder the link runs in: the linker orders the import tables by the
    # names of the libraries, so a build folder's path would change the program's bytes.
    if(CMAKE_GENERATOR MATCHES "Ninja")
        set(link_folder "${CMAKE_BINARY_DIR}")
    else()
        set(link_folder "${CMAKE_CURRENT_BINARY_DIR}")
    endif()
    file(RELATIVE_PATH relative_folder "${link_folder}" "${folder}")
    target_link_options(${target} BEFORE PRIVATE "-L${relative_folder}")
    # (Found through "-l", so the build would not relink when one is made anew.)
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${delay_libraries})
    # (__delayLoadHelper2, which loads the DLL on the first call, is in MinGW-w64's libmingwex.)
endfunction()
