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

/** True when file lies below folder (by their full paths, which must be normalised). */
bool liesInside (const juce::File& file, const juce::File& folder);

/** True when a folder between root (exclusive) and file (exclusive) is a symbolic link, or file
    itself is one when includeFile is set: such a path leads out of root's own tree. */
bool liesBeyondLink (const juce::File& root, const juce::File& file, bool includeFile);

/** Clears the read-only attribute of item and of everything below it. Symbolic links below item
    are not followed: what they point at is not part of the item. */
void clearReadOnlyBelow (const juce::File& item);

/** Writes data as the whole content of file, through a hidden temporary file in the same folder
    that then replaces it. Unlike juce::File::replaceWithData, empty data gives an empty file
    rather than none. The folder must exist. */
bool replaceFileWithData (const juce::File& file, const juce::MemoryBlock& data);
