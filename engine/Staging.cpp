#include "engine/Staging.h"
#include "engine/FileOperations.h"
#include "engine/StagingJournal.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"
#include "platform/Platform.h"

const juce::String Staging::namePrefix (".pluginsetup~");

namespace
{
    using Records = std::vector<StagingJournal::Record>;
    const juce::String asideSuffix (".old");

    juce::String prefixFor (const juce::File& item)
    {
        return Staging::namePrefix + item.getFileName() + "~";
    }

    juce::File unusedBeside (const juce::File& item, const juce::String& suffix)
    {
        // From the system's cryptographic source: a name that someone could guess could be
        // created first, by someone else.
        for (;;)
        {
            juce::uint32 random = 0;
            NativeSystem::fillWithRandomBytes (&random, sizeof (random));

            const auto candidate = item.getSiblingFile (prefixFor (item)
                                                         + juce::String::toHexString ((int) random).paddedLeft ('0', 8)
                                                         + suffix);

            if (! candidate.exists() && ! candidate.isSymbolicLink())
                return candidate;
        }
    }

    bool isMissing (const juce::File& item)
    {
        return ! item.exists() && ! item.isSymbolicLink();
    }

    /** The item whose staging entry entry is, by its name; none for a name not of that form. */
    juce::File itemOf (const juce::File& entry)
    {
        auto name = entry.getFileName();

        if (! Staging::isStagingName (name))
            return {};

        name = name.substring (Staging::namePrefix.length());

        if (name.endsWith (asideSuffix))
            name = name.dropLastCharacters (asideSuffix.length());

        const auto tilde = name.lastIndexOfChar ('~');
        const auto itemName = name.substring (0, tilde);

        if (tilde <= 0 || name.length() - tilde != 9 || ! name.substring (tilde + 1).containsOnly ("0123456789abcdef")
             || itemName == "." || itemName == "..")
            return {};

        return entry.getSiblingFile (itemName);
    }

    bool recordedAsItIs (const Records& records, const juce::File& entry)
    {
        const auto now = NativeSystem::identityOf (entry);

        for (const auto& r : records)
            if (r.entry == entry && r.identity == now)
                return true;

        return false;
    }

    bool isEmpty (const juce::File& entry)
    {
        return entry.isDirectory() ? entry.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0
                                   : entry.existsAsFile() && entry.getSize() == 0;
    }

    /** True when the journal announced entry before it was made and never learnt what it is. */
    bool announcedOnly (const Records& records, const juce::File& entry)
    {
        for (const auto& r : records)
            if (r.entry == entry && ! r.identity.known)
                return true;

        return false;
    }

    /** Adds a record of entry, which is about to be made or to hold what from holds now. */
    bool record (const juce::File& entry, const juce::File& from)
    {
        StagingJournal::Record r { entry, {} };

        if (from != juce::File())
        {
            r.identity = NativeSystem::identityOf (from);

            if (! r.identity.known)
                return false;
        }

        auto records = StagingJournal::read ({});
        records.push_back (r);
        return StagingJournal::write (records, {});
    }

    juce::File newRecordedBeside (const juce::File& item, const juce::String& suffix, const juce::File& from)
    {
        const auto entry = unusedBeside (item, suffix);
        return record (entry, from) ? entry : juce::File();
    }

    /** The staging entries of item beside it, links included. */
    juce::Array<juce::File> entriesOf (const juce::File& item)
    {
        juce::Array<juce::File> entries;
        const auto folder = item.getParentDirectory();

        if (item == juce::File() || ! folder.isDirectory())
            return entries;

        const auto prefix = prefixFor (item);

        for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                        juce::File::FollowSymlinks::no))
            if (entry.getFileName().startsWith (prefix))
                entries.add (entry);

        return entries;
    }

    /** Writes the journal without the records that keep says no to, when there are any. */
    template <typename Keep>
    void forgetRecords (const Keep& keep, const std::function<void (const juce::String&)>& log)
    {
        auto records = StagingJournal::read (log);
        const auto before = records.size();
        records.erase (std::remove_if (records.begin(), records.end(), [&] (const auto& r) { return ! keep (r); }),
                       records.end());

        if (records.size() != before)
            StagingJournal::write (records, log);
    }
}

juce::File Staging::newEntryBeside (const juce::File& item)     { return newRecordedBeside (item, {}, {}); }
juce::File Staging::newAsideBeside (const juce::File& item)     { return newRecordedBeside (item, asideSuffix, item); }
juce::File Staging::newRemovalBeside (const juce::File& item)   { return newRecordedBeside (item, {}, item); }
juce::File Staging::newNameInsideStaging (const juce::File& file) { return unusedBeside (file, {}); }

bool Staging::recordMade (const juce::File& entry)
{
    return record (entry, entry);
}

bool Staging::recordSwap (const juce::File& entry, const juce::File& from)
{
    return record (entry, from);
}

juce::String Staging::replaceInOneStep (const juce::File& temp, const juce::File& file, const std::function<bool()>& write)
{
    auto& fs = FileSystem::getCurrent();
    const auto folder = file.getParentDirectory();

    if (! write())
    {
        if (! temp.isSymbolicLink())
            fs.deleteFile (temp, folder);

        return "not written";
    }

    if (! fs.move (temp, file, folder))
    {
        fs.deleteFile (temp, folder);
        return "not renamed";
    }

    return fs.flushFolder (folder) || fs.flushVolume (folder) ? juce::String() : juce::String ("not flushed");
}

bool Staging::isStagingName (const juce::String& fileName)
{
    return fileName.startsWith (namePrefix);
}

juce::File Staging::findSetAside (const juce::File& item)
{
    // In a folder that others can change, an entry of that name may be theirs: never ours to put back.
    if (! isMissing (item) || findUntrustedEntry (item.getParentDirectory()).found())
        return {};

    const auto records = StagingJournal::read ({});

    for (const auto& entry : entriesOf (item))
        if (entry.getFileName().endsWith (asideSuffix) && ! entry.isSymbolicLink() && ! NativeSystem::canOthersChange (entry)
             && recordedAsItIs (records, entry))
            return entry;

    return {};
}

Staging::PutBack Staging::removeStale (const juce::File& item, const std::function<void (const juce::String&)>& log)
{
    auto& fs = FileSystem::getCurrent();
    const auto records = StagingJournal::read (log);
    const auto entries = entriesOf (item);
    juce::Array<juce::File> stillOurs;      // recorded, and still there after the clean-up

    const auto forgetAllBut = [&]
    {
        forgetRecords ([&] (const StagingJournal::Record& r)
                       { return itemOf (r.entry) != item || stillOurs.contains (r.entry); }, log);
    };
    auto putBack = PutBack::done;

    // In a folder that others can change, what looks like ours may be theirs.
    if (const auto untrusted = findUntrustedEntry (item.getParentDirectory()); untrusted.found())
    {
        if (! entries.isEmpty())
            log ("Left alone, in a folder other users can change: " + untrusted.entry.getFullPathName());

        // Nothing forgotten either: on Windows an entry that cannot be looked at for a moment
        // counts as changeable, and the next run may find the folder as it was.
        return putBack;
    }

    for (const auto& entry : entries)
    {
        // We never stage a link at the top: this one was planted, and neither becomes the item
        // nor leads a delete anywhere.
        if (entry.isSymbolicLink())
        {
            log ("Left alone, a link: " + entry.getFullPathName());
            continue;
        }

        // Every entry we make is ours alone; one that others can change was planted.
        if (NativeSystem::canOthersChange (entry))
        {
            log ("Left alone, other users can change it: " + entry.getFullPathName());
            continue;
        }

        // An entry the journal announced, made a moment before the run ended and so never
        // identified: empty, it holds nothing anyone could lose (a folder goes by a call that
        // removes only an empty one).
        if (! recordedAsItIs (records, entry) && announcedOnly (records, entry) && isEmpty (entry))
        {
            log ("Remove Stale: " + entry.getFullPathName());

            if (! fs.deleteFile (entry))
                log ("Could not remove: " + entry.getFullPathName());

            continue;
        }

        // A name anyone could have given it; only the journal can say we made what is there now.
        if (! recordedAsItIs (records, entry))
        {
            log ("Left alone, not made by this installer: " + entry.getFullPathName());
            continue;
        }

        // Only the swap of whole items ever sets one aside, and only for the moment between two
        // renames: if the run ended there, this is the item the user had. It is never deleted
        // while its place is empty.
        if (entry.getFileName().endsWith (asideSuffix) && isMissing (item))
        {
            log ("Put back: " + entry.getFullPathName());

            const auto back = retryUntilDone ([&] { return fs.move (entry, item); },
                                              [&] { return closeApplications + "Could not put back the "
                                                             + (entry.isDirectory() ? "directory" : "file")
                                                             + " installed before:\n" + item.getFullPathName()
                                                             + "\nIt waits beside it as:\n" + entry.getFullPathName(); });

            if (back == PromptedResult::done)
                continue;

            log ("Set aside: " + entry.getFullPathName());
            stillOurs.add (entry);

            // "Cancel Installation" ends the pass here, before anything else is touched; the
            // journal keeps every record of item for the next run.
            if (back == PromptedResult::cancelled)
                return PutBack::cancelled;

            putBack = PutBack::ignored;
            continue;
        }

        log ("Remove Stale: " + entry.getFullPathName());

        if (! deleteEntry (entry))
        {
            log ("Could not remove: " + entry.getFullPathName());
            stillOurs.add (entry);
        }
    }

    forgetAllBut();
    return putBack;
}

Staging::Recovery Staging::recoverJournaled (const std::function<void (const juce::String&)>& log)
{
    // Every folder a run used, the one chosen for that run only included.
    Recovery recovery;
    const auto records = StagingJournal::read (log);
    StagingJournal::keepUnusable (log);

    for (const auto& r : records)
        if (const auto item = itemOf (r.entry); item != juce::File() && item.getParentDirectory().isDirectory())
            recovery.items.addIfNotAlreadyThere (item);

    for (const auto& item : recovery.items)
    {
        const auto answer = removeStale (item, log);

        if (answer == PutBack::cancelled)
        {
            recovery.answer = answer;
            recovery.leftAside = findSetAside (item);
            return recovery;
        }

        if (answer == PutBack::ignored)
            recovery.answer = answer;
    }

    forgetGone (log);
    return recovery;
}

void Staging::forgetGone (const std::function<void (const juce::String&)>& log)
{
    // A record without an identity whose entry is there stays for the recovery to name.
    // So does one whose folder is away (a drive unplugged for this run): it is not gone.
    forgetRecords ([] (const StagingJournal::Record& r)
                   {
                       if (! r.entry.getParentDirectory().isDirectory())
                           return true;

                       const auto now = NativeSystem::identityOf (r.entry);
                       return r.identity.known ? now == r.identity : now.known;
                   }, log);
}
