#pragma once

#include <juce_core/juce_core.h>

/** A plain-text report of the machine: time, system, user and locale, processor and memory,
    the running program's files and the standard folders. Lines end with lineSeparator. */
juce::String getSystemInfoReport (const juce::String& lineSeparator);
