# Two builds of one product from the same sources give the same bytes, so that a vendor or a user
# can rebuild an installer and compare it with the one shipped (before it is signed).
#
# Times the program embeds come from SOURCE_DATE_EPOCH (pluginsetup-pack sets it from the
# sources' last commit): GCC takes __DATE__ and __TIME__ from it. The Windows linker would write
# the time of the link into the PE header, and with it a different header checksum: it writes 0.
if(WIN32 AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    add_link_options(LINKER:--no-insert-timestamp)
endif()
