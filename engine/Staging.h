#pragma once

#include <juce_core/juce_core.h>

/** Names for what an update writes before it touches the old item: temporary files, staging
    folders and old items set aside. All of them are hidden entries beside the item, named
    ".pluginsetup~" + the item's name + "~" + eight hex digits (+ ".old" for an old item).

    Every one is recorded in the staging journal (StagingJournal.h) before it is made, and with
    its identity once it is: the clean-up after a run cut short acts on an entry only when the
    journal holds it with the identity it has now. An entry of such a name that the journal does
    not hold (planted, or left by a version of the installer from before the journal) is never
    deleted nor put back: it is left where it is, and logged.
*/
namespace Staging
{
    /** The start of every such name. */
    extern const juce::String namePrefix;

    /** An unused name beside item for a temporary file or a staging folder, recorded in the
        journal; none when the journal could not be written: nothing may be made then. Once the
        entry is made, recordMade gives the journal its identity. */
    juce::File newEntryBeside (const juce::File& item);

    /** Records the identity of entry, just made at a name from newEntryBeside; false when the
        journal could not be written: the caller then deletes what it made. */
    bool recordMade (const juce::File& entry);

    /** Records that entry, recorded already, is about to hold what from holds now (the two swapped
        in one step), so that the journal knows it whichever of the two it holds; false when the
        journal could not be written. */
    bool recordSwap (const juce::File& entry, const juce::File& from);

    /** An unused name beside item for the old item while the new one moves in, recorded in the
        journal with the item's identity, which the rename keeps; none when it could not be. */
    juce::File newAsideBeside (const juce::File& item);

    /** The same for an item taken out of its place to be deleted there. */
    juce::File newRemovalBeside (const juce::File& item);

    /** An unused name beside file inside a staging folder, not recorded: the folder goes whole. */
    juce::File newNameInsideStaging (const juce::File& file);

    /** Puts a new file in file's place in one step that a power cut cannot split: write makes
        it at temp (which it creates, and has on the disk before it returns true), it is renamed
        over file, and the folder is flushed (its volume where the folder's own flush is
        refused). Empty when done; else why not ("not written", "not renamed", "not flushed"),
        and temp is gone then, unless it turned out to be a link. */
    juce::String replaceInOneStep (const juce::File& temp, const juce::File& file, const std::function<bool()>& write);

    /** True for any name that newEntryBeside or newAsideBeside gives. */
    bool isStagingName (const juce::String& fileName);

    /** The old item that waits beside item to be put back (item is missing), or none: only one
        the journal holds with the identity it has now is one, and nothing in a folder that
        others can change is. */
    juce::File findSetAside (const juce::File& item);

    /** Clears up after a run that was interrupted while working on item: an old item that was
        set aside and never put back returns to its place if nothing has taken it (asking
        "Retry" when the move fails; it is never deleted while the item is missing); every other
        staging entry of item that the journal holds with its identity is deleted, and so is an
        empty file or folder that it announced and never learnt the identity of (the run ended
        between its making and its record; an empty entry holds nothing to lose). Everything else of a
        staging name is left alone, and logged: what the journal does not hold or
        holds with another identity, a link, an entry that others can change, and everything in a
        folder that others can change (FolderTrust.h). The journal then forgets item's entries,
        except those it holds that are still there (one that could not be put back or deleted).
        Returns the user's answer at the put-back's prompt: ignored when an old item still waits
        aside, cancelled when the pass is to stop; done otherwise. */
    enum class PutBack { done, ignored, cancelled };
    PutBack removeStale (const juce::File& item, const std::function<void (const juce::String&)>& log);

    /** removeStale for the item of every entry the journal holds, in whatever folder a run used
        it, then forgets what is gone: the preparation's recovery of every run cut short. Stops at
        the first put-back cancelled (leftAside then names the old item that waits); ignored when
        any old item still waits aside. Every item it went through is in items: its questions
        have been asked, and the rows need not ask them again. */
    struct Recovery
    {
        PutBack answer = PutBack::done;
        juce::File leftAside;
        juce::Array<juce::File> items;
    };

    Recovery recoverJournaled (const std::function<void (const juce::String&)>& log);

    /** Forgets every recorded entry that is gone or has become something else (the item it was
        put in place as): after each step of a pass. */
    void forgetGone (const std::function<void (const juce::String&)>& log);
}
