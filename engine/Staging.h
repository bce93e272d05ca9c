#pragma once

#include <juce_core/juce_core.h>

/** Names for what an update writes before it touches the old item: temporary files, staging
    folders and old items set aside. All of them are hidden entries beside the item, named
    ".pluginsetup~" + the item's name + "~" + eight hex digits (+ ".old" for an old item), so
    that a run interrupted at any moment leaves nothing that the next run cannot recognise.
*/
namespace Staging
{
    /** The start of every such name. */
    extern const juce::String namePrefix;

    /** An unused name beside item for a temporary file or a staging folder. */
    juce::File newEntryBeside (const juce::File& item);

    /** An unused name beside item for the old item while the new one moves in. */
    juce::File newAsideBeside (const juce::File& item);

    /** True for any name that newEntryBeside or newAsideBeside gives. */
    bool isStagingName (const juce::String& fileName);

    /** Clears up after a run that was interrupted while working on item: an old item that was
        set aside and never put back returns to its place if nothing has taken it; every other
        staging entry of item is deleted. */
    void removeStale (const juce::File& item);
}
