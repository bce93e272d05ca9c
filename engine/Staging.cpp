#include "engine/Staging.h"
#include "engine/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"
#include "platform/Platform.h"

const juce::String Staging::namePrefix (".pluginsetup~");

namespace
{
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
}

juce::File Staging::newEntryBeside (const juce::File& item)     { return unusedBeside (item, {}); }
juce::File Staging::newAsideBeside (const juce::File& item)     { return unusedBeside (item, asideSuffix); }

bool Staging::isStagingName (const juce::String& fileName)
{
    return fileName.startsWith (namePrefix);
}

juce::File Staging::findSetAside (const juce::File& item)
{
    // In a folder that others can change, an entry of that name may be theirs: never ours to put back.
    if (isMissing (item) && ! findUntrustedEntry (item.getParentDirectory()).found())
        for (const auto& entry : entriesOf (item))
            if (entry.getFileName().endsWith (asideSuffix) && ! entry.isSymbolicLink() && ! NativeSystem::canOthersChange (entry))
                return entry;

    return {};
}

Staging::PutBack Staging::removeStale (const juce::File& item, const std::function<void (const juce::String&)>& log)
{
    auto& fs = FileSystem::getCurrent();
    auto putBack = PutBack::done;

    // In a folder that others can change, what looks like ours may be theirs.
    if (const auto untrusted = findUntrustedEntry (item.getParentDirectory()); untrusted.found())
    {
        if (! entriesOf (item).isEmpty())
            log ("Left alone, in a folder other users can change: " + untrusted.entry.getFullPathName());

        return putBack;
    }

    for (const auto& entry : entriesOf (item))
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

            // "Cancel Installation" ends the pass here, before anything else is touched.
            if (back == PromptedResult::cancelled)
                return PutBack::cancelled;

            putBack = PutBack::ignored;
            continue;
        }

        log ("Remove Stale: " + entry.getFullPathName());

        if (! deleteEntry (entry))
            log ("Could not remove: " + entry.getFullPathName());
    }

    return putBack;
}
