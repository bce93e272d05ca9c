// juce_gui_basics for 32-bit MinGW builds (see MinGW32Uuidof.h).
#include "MinGW32Uuidof.h"
#include <juce_gui_basics/juce_gui_basics.cpp>
