/* Shared helpers for assembler files that embed binary data with .incbin.
   32-bit Windows symbols carry a leading underscore; ELF wants a note that the stack is not
   executable; PE has no .rodata. */
#if defined(_WIN32) && !defined(_WIN64)
 #define PLUGINSETUP_SYMBOL(name) _##name
#else
 #define PLUGINSETUP_SYMBOL(name) name
#endif

/* PLUGINSETUP_PIECE_SECTION(name): a read-only section of its own for one piece of a large
   block, so that the linker copies the block a section at a time rather than holding all of it
   at once. The pieces stay back to back in the order written: ELF linkers take the .rodata.*
   sections of one object in their order, PE linkers sort .rdata$* by name. */
#if defined(_WIN32)
 #define PLUGINSETUP_PIECE_SECTION(name) .section .rdata$##name,"dr"
#else
 #define PLUGINSETUP_PIECE_SECTION(name) .section .rodata.name,"a",@progbits
#endif

#if defined(_WIN32)
 #define PLUGINSETUP_READONLY_SECTION .section .rdata,"dr"
 #define PLUGINSETUP_RELOCATED_READONLY_SECTION .section .rdata,"dr"
#else
 #define PLUGINSETUP_READONLY_SECTION .section .rodata
 #define PLUGINSETUP_RELOCATED_READONLY_SECTION .section .data.rel.ro,"aw"
#endif

#if __SIZEOF_POINTER__ == 8
 #define PLUGINSETUP_POINTER .quad
#else
 #define PLUGINSETUP_POINTER .long
#endif
