#pragma once

#include <juce_core/juce_core.h>

/** The one folder walk of the installer: the previous-installation search, the search window and
    the removal all match names the same way. */
namespace FolderWalk
{
    /** The patterns of a pattern string: split at ";" and ",", trimmed, empty ones dropped. */
    juce::StringArray splitPatterns (const juce::String& pattern);

    /** Walks folder (recursively if asked) for files or folders (juce::File::findFiles or
        findDirectories) whose names match one of patterns, ignoring case, and appends them to
        results. Links are never entered, not even at folder itself, and a network path is not
        walked at all. visited is called before every entry with the number examined before it; the
        walk stops after that entry when it returns false. Returns false when it was stopped early. */
    bool walk (const juce::File& folder, int whatToLookFor, bool recursive, const juce::StringArray& patterns,
               juce::Array<juce::File>& results, const std::function<bool (int)>& visited);
}
