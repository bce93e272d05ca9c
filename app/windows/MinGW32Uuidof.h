// Included by the 32-bit MinGW wrappers of juce_graphics and juce_gui_basics, before the
// module's own .cpp file.
//
// For 32-bit MinGW only, juce_core's COM helper header replaces __uuidof with a template of
// its own: it does not accept expressions (IID_PPV_ARGS in the accessibility code), cannot be
// specialised for the interfaces JUCE declares inside its own namespaces, and gives null GUIDs
// for every system interface. MinGW-w64's headers declare the GUIDs of the system interfaces
// for __mingw_uuidof on both architectures, and JUCE adds __CRT_UUID_DECL lines for its own
// interfaces: that is the scheme of 64-bit MinGW builds. Here the COM helper header is read
// once, with the 32-bit test switched off, so these two modules use that scheme as well.
#pragma once

#define JUCE_CORE_INCLUDE_NATIVE_HEADERS 1
#include <juce_core/juce_core.h>

#if JUCE_MINGW && JUCE_32BIT
 #undef JUCE_32BIT
 #define JUCE_32BIT 0
 #include <juce_core/native/juce_win32_ComSmartPtr.h>
 #undef JUCE_32BIT
 #define JUCE_32BIT 1
#else
 #include <juce_core/native/juce_win32_ComSmartPtr.h>
#endif
