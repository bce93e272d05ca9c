#pragma once

#include "engine/EngineContext.h"
#include "engine/FileOperations.h"

/** The search that comes before a folder item is removed or replaced, the same for the removal,
    the install step's bundle and its library: logs "Remove Folder: " (then "Delete/Replace Files"
    when only the files of pattern go), fills found with the files that would go, and refuses more
    than maxFilesPerRemoval with the internal error of its kind (57846 for a pattern, 82468 for a
    folder removed whole, pattern empty). done: found holds them all; ignored or cancelled: the
    user's answer, or cancelled after the internal error.

    A folder that the walk does not enter (FolderWalk::whyNotWalked: a link, a network path) is
    not searched at all: it may hold anything, so the result is ignored, with a log line that
    says it is left in place, and the caller leaves it as it is (the target is not finished).

    A search the user cut short has not seen every file: neither the guard nor what follows may
    rest on it, so the retry prompt asks (searchCancelledMessage), and "Retry" searches again
    from the log line on. */
PromptedResult searchBeforeRemoval (EngineContext& context, const juce::File& item, const juce::String& pattern,
                                    juce::Array<juce::File>& found);

/** The retry prompt's message for a folder that could not be removed or replaced. */
juce::String removeFolderMessage (const juce::File& item);

/** The retry prompt's message after the user cut short the search of the folder item. */
juce::String searchCancelledMessage (const juce::File& item);
