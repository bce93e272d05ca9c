# Embedding a product: the product folder (or ready ZIP) becomes a ZIP in the build folder,
# and the ZIP becomes 1,000,000-byte pieces in the program image through the assembler's
# .incbin, so a 170 MB payload costs neither a generated C++ array nor compiler memory.
#
#   pluginsetup_add_payload(<name> PRODUCT <folder-or-zip> [ALLOW_BROKEN])
#
# creates the object library <name>; link it into an executable that also links pluginsetup.
# pluginsetup-pack checks the product first and stops the build on a problem the installer
# would meet at the user's; ALLOW_BROKEN (or PLUGINSETUP_ALLOW_BROKEN_PRODUCT) embeds it
# anyway, with the problems printed as warnings.
function(pluginsetup_add_payload name)
    cmake_parse_arguments(ARG "ALLOW_BROKEN" "PRODUCT" "" ${ARGN})
    get_filename_component(product "${ARG_PRODUCT}" ABSOLUTE BASE_DIR "${PROJECT_SOURCE_DIR}")

    if(NOT EXISTS "${product}")
        message(FATAL_ERROR "PLUGINSETUP_PRODUCT: '${product}' does not exist. "
                            "Give a product folder (metaData/, VST 32bit/, ...) or a .zip file.")
    endif()

    set(out_dir "${CMAKE_BINARY_DIR}/payloads/${name}")
    set(zip "${out_dir}/product.zip")
    set(asm "${out_dir}/payload.S")

    if(IS_DIRECTORY "${product}")
        file(GLOB_RECURSE product_files CONFIGURE_DEPENDS LIST_DIRECTORIES true "${product}/*")
        set(pack_input "${product}")
    elseif(product MATCHES "\\.[zZ][iI][pP]$")
        set(product_files "${product}")
        set(pack_input "${product}")
    else()
        message(FATAL_ERROR "PLUGINSETUP_PRODUCT: '${product}' is neither a folder nor a .zip file.")
    endif()

    # PLUGINSETUP_PACK_TOOL: a packer built for the build machine, for cross builds.
    if(PLUGINSETUP_PACK_TOOL)
        set(pack_tool "${PLUGINSETUP_PACK_TOOL}")
        set(pack_dependency "${PLUGINSETUP_PACK_TOOL}")
    else()
        set(pack_tool $<TARGET_FILE:pluginsetup-pack>)
        set(pack_dependency pluginsetup-pack)
    endif()

    set(pack_options "")
    if(ARG_ALLOW_BROKEN OR PLUGINSETUP_ALLOW_BROKEN_PRODUCT)
        set(pack_options --allow-broken)
    endif()

    add_custom_command(
        OUTPUT "${zip}" "${asm}"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${out_dir}"
        COMMAND "${pack_tool}" ${pack_options} --zip "${zip}" --asm "${asm}" "${pack_input}"
        DEPENDS ${pack_dependency} ${product_files}
        COMMENT "Packing the product ${product}"
        VERBATIM)

    set_source_files_properties("${asm}" PROPERTIES
        GENERATED TRUE
        OBJECT_DEPENDS "${zip}")

    add_library(${name} OBJECT "${asm}")
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/cmake")

    # An ELF build ID is a hash of the whole program, for which the GNU linker reads all of it
    # back into memory: with a payload inside, that is the payload's size in memory and most of
    # the link's time. A program that embeds one goes without it (PE images have none).
    if(NOT WIN32 AND NOT APPLE)
        target_link_options(${name} INTERFACE "LINKER:--build-id=none")
    endif()
    set_target_properties(${name} PROPERTIES PLUGINSETUP_PAYLOAD_ZIP "${zip}")
endfunction()
