/* Shared helpers for assembler files that embed binary data with .incbin.
   32-bit Windows symbols carry a leading underscore; ELF wants a note that the stack is not
   executable; PE has no .rodata. */
#if defined(_WIN32) && !defined(_WIN64)
 #define PLUGINSETUP_SYMBOL(name) _##name
#else
 #define PLUGINSETUP_SYMBOL(name) name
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
