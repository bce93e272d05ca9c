#pragma once

#include "platform/Platform.h"
#include <optional>
#include <vector>

/** The record of every staging entry (Staging.h) the installer is about to make or has made and
    not yet seen go, kept in its own folder below the machine-wide application-data folder, where
    only the administrators can write. Each record holds the entry's full path (and so its folder
    and its item) and, once the entry is made, its identity. Written whole each time (a temporary
    file, flushed, renamed over the journal, the folder flushed), so that it is on the disk before
    the entry it announces is.

    What it is for: the clean-up after a run that was cut short acts only on an entry that is
    recorded here with the identity it has now. A name alone proves nothing: anyone who could
    once write in a folder can leave an entry there under a staging name.

    Read defensively: a journal that is not a plain file of ours, lies behind something that
    others can change, or holds a single line it could not have written is not used at all, and
    nothing is done for its records.
*/
namespace StagingJournal
{
    struct Record
    {
        juce::File entry;
        EntryIdentity identity;      // not known until the entry is made
    };

    /** Where the journal is kept. */
    juce::File getFile();

    /** The records, or none (logged) when the journal cannot be trusted. */
    std::vector<Record> read (const std::function<void (const juce::String&)>& log);

    /** A journal this run cannot use (malformed, of another version, unreadable) may still say
        what an earlier run made: it is renamed to "Staging.journal.unused" (or the next free name
        like it), logged, rather than written over by the next record. False when it stays in
        the way. */
    bool keepUnusable (const std::function<void (const juce::String&)>& log);

    /** Replaces the journal with records, after keepUnusable; false, logged, when it could not
        be written whole. */
    bool write (const std::vector<Record>& records, const std::function<void (const juce::String&)>& log);

    /** Why a write failed since the last takeProblem ("Could not write the staging journal
        (why): path"), or nothing; taking it forgets it. A failing step's prompt says it, since
        nothing else tells the user that the trouble lies in the installer's own folder. */
    juce::String takeProblem();

    /** The journal as text, and back: parse gives nothing for text it could not have written. */
    juce::String format (const std::vector<Record>& records);
    std::optional<std::vector<Record>> parse (const juce::MemoryBlock& data);
}
