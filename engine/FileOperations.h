#pragma once

#include <juce_core/juce_core.h>

/** A removal never deletes more than this many files from one item. */
constexpr int maxFilesPerRemoval = 150;

/** The three-button prompt for a failing file-system step:
    1 = "Retry", 2 = "Ignore", 0 = "Cancel Installation" (or the box was closed). */
int showRetryPrompt (const juce::String& message);

/** The "Internal Error" box with its error number; detail follows on a new line when given. */
void showInternalError (juce::int64 errorNumber, const juce::String& detail);

/** The "Internal Error" box with only the number (no line break after it). */
void showInternalError (juce::int64 errorNumber);
