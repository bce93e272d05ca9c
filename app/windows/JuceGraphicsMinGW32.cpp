// juce_graphics for 32-bit MinGW builds (see MinGW32Uuidof.h).
#include "MinGW32Uuidof.h"
#include <juce_graphics/juce_graphics.cpp>
