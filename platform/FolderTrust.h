#pragma once

#include <juce_core/juce_core.h>

/** Below the machine-wide application-data folder a standard user may have been first (on
    Windows any user may create folders in ProgramData, and then owns them). The elevated
    installer uses a path there only when every existing entry from that folder down to the
    path is a real folder or file (no link, junction or other reparse point) that only the
    administrators can change.
*/
struct UntrustedEntry
{
    juce::File entry;           // the highest entry that fails; juce::File() when none does
    bool isLink = false;        // it is a link, rather than one that others can change

    bool found() const noexcept     { return entry != juce::File(); }

    /** What is wrong, in a line for a box, followed by the entry's full path on the next line:
        "Users other than the administrators can change this folder:" and the like. */
    juce::String describe() const;
};

/** Checks path and every entry above it up to the current platform's common application-data
    folder, that folder included, from the top down; entries that do not exist are skipped.
    A path outside that folder is not checked (nothing found). */
UntrustedEntry findUntrustedEntry (const juce::File& path);

/** True when path is the common application-data folder or lies inside it. */
bool liesInCommonDataFolder (const juce::File& path);

/** A link that the elevated installer may follow where it only reads (the previous-installation
    search): neither the link itself nor the folder holding it can be changed by others, as with
    a junction an administrator made to move a plug-in folder to another disk. */
bool isTrustedLink (const juce::File& link);
