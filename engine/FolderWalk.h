#pragma once

#include <juce_core/juce_core.h>

/** The one folder walk of the installer: the previous-installation search, the search window and
    the removal all match names the same way. */
namespace FolderWalk
{
    /** The patterns of a pattern string: split at ";" and ",", trimmed, empty ones dropped. */
    juce::StringArray splitPatterns (const juce::String& pattern);

    /** Why folder is never walked: "a link" (nothing behind one is ours to count, search or
        remove) or "a network path" (the elevated installer would log on to the host it names);
        empty for a folder that is walked. A walk that did not walk has seen nothing: it is no
        proof that nothing is there, and no caller may count on it as one. */
    juce::String whyNotWalked (const juce::File& folder);

    /** How a walk ended. */
    enum class Ended
    {
        complete,       // every entry below the folder was examined
        stopped,        // visited asked to stop: what was found so far is in results
        notWalked       // the folder is one that whyNotWalked names: nothing was examined
    };

    /** Which links a walk enters. */
    enum class Links
    {
        entries,        // none: a link is an entry like any other (every walk that leads to a change)
        followTrusted   // those that pass isTrustedLink (FolderTrust.h), for a walk that only reads
    };

    /** Walks folder (recursively if asked) for files or folders (juce::File::findFiles or
        findDirectories) whose names match one of patterns, ignoring case, and appends them to
        results. Links are never entered, not even at folder itself, and a network path is not
        walked at all (notWalked). With Links::followTrusted, a trusted link (at folder or below
        it) is followed once its own tree is walked, and what lies behind it is reported under
        the real path it leads to; any other link stays unwalked. visited is called before every
        entry with the number examined before it; the walk stops after that entry when it
        returns false. */
    Ended walk (const juce::File& folder, int whatToLookFor, bool recursive, const juce::StringArray& patterns,
                juce::Array<juce::File>& results, const std::function<bool (int)>& visited,
                Links links = Links::entries);
}
