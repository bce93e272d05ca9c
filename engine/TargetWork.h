#pragma once

#include "platform/Platform.h"

/** What the engine is to do for one install target, as the target's row describes it at the
    moment of the step: plain values, so that the engine never reads a component.
*/
struct TargetWork
{
    juce::String displayName;           // the row's name, e.g. "VST3 64bit"
    juce::String itemName;              // the item inside the destination folder
    juce::String archivePath;           // entry (single file) or folder prefix (folder item)
    juce::String filePattern;           // ";"-separated wildcards; empty for plug-ins
    bool folderItem = false;            // the item is a folder filled from an archive folder
    bool ticked = false;
    bool is64Bit = false;
    juce::File destinationFolder;       // juce::File() when none is chosen
    juce::String installLocationKey, legacyInstallLocationKey;
    EntryIdentity confirmedIdentity;   // the folder's when the user confirmed it; not known: not checked

    /** The item: the destination folder's child of the item's name; none without a folder. */
    juce::File getInstallFile() const
    {
        return destinationFolder == juce::File() ? juce::File() : destinationFolder.getChildFile (itemName);
    }
};

/** How one engine step ended, and so what the pass and the row do next. */
enum class StepOutcome
{
    finished,       // done: the row shows "finished"
    untouched,      // nothing to do (unticked, no folder): the pass goes on
    notInstalled,   // the item could not be written whole and what was there stays: the pass goes on
    partlyInstalled,// some of a library's files are new, the others as they were: the pass goes on
    stopped         // the user cancelled, or a guard tripped: the pass ends here
};

/** True when the pass goes on with the next target after this outcome. */
inline bool passGoesOn (StepOutcome outcome) noexcept     { return outcome != StepOutcome::stopped; }
