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

    /** The old item that waits beside item to be put back (item is missing), or none: a link or
        an entry that others can change is not one, and nothing in a folder that others can change is. */
    juce::File findSetAside (const juce::File& item);

    /** Clears up after a run that was interrupted while working on item: an old item that was
        set aside and never put back returns to its place if nothing has taken it (asking
        "Retry" when the move fails; it is never deleted while the item is missing); every other
        staging entry of item is deleted. A link of a staging name, or an entry that others
        can change, was planted, not made by us: it is left alone, and logged; so is everything
        in a folder that others can change (FolderTrust.h). Returns the user's answer at the
        put-back's prompt: ignored when an old item still waits aside, cancelled when the pass is
        to stop; done otherwise. */
    enum class PutBack { done, ignored, cancelled };
    PutBack removeStale (const juce::File& item, const std::function<void (const juce::String&)>& log);
}
