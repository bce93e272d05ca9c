// Writing one target: stage everything new beside the item, check it whole, and only then put
// it in the old item's place. A failure before that point leaves the old item as it was.
#include "engine/Engine.h"
#include "engine/ArchiveFolderExtraction.h"
#include "engine/FileOperations.h"
#include "engine/InstalledFiles.h"
#include "engine/RemovalSearch.h"
#include "engine/Staging.h"
#include "payload/PayloadArchive.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "settings/PluginSetupProperties.h"

namespace
{
    juce::String fileMessage (const juce::File& item)
    {
        return closeApplications + "Could not create the file:\n" + item.getFullPathName();
    }

    juce::String replaceFileMessage (const juce::File& item)
    {
        return closeApplications + "Could not remove/replace the file:\n" + item.getFullPathName();
    }

    /** What the staging left: the new item whole beside the old one, or why there is none. */
    struct Staged
    {
        StepOutcome outcome;        // finished: entry holds the whole new item
        juce::File entry;
    };

    Staged stageSingleFile (const TargetWork& target, EngineContext& context, const juce::File& item)
    {
        const int index = context.archive.indexOfEntry (target.archivePath);

        if (index < 0)
        {
            showInternalError (42568, item.getFullPathName());
            return { StepOutcome::notInstalled, {} };
        }

        auto& fs = FileSystem::getCurrent();
        auto temp = Staging::newEntryBeside (item);

        // The entry streams to the disk and is checked against the CRC-32 and size the archive
        // records for it as it goes: a damaged payload is a failed write, and nothing old has
        // been touched yet. It is on the disk before it can take the old item's place.
        const auto written = retryUntilDone ([&]
        {
            // Written exclusively: a name someone else took first is theirs, and given up.
            if (temp == juce::File() || temp.exists() || temp.isSymbolicLink())
            {
                temp = Staging::newEntryBeside (item);
                return false;
            }

            PayloadReadAhead::Reader reader (context.readAhead, context.archive, index);
            bool recorded = false;

            // The file exists once its first piece is asked for: the journal learns what it is
            // then, before the long write, so that a run killed while writing leaves nothing the
            // next one cannot prove its own.
            const auto source = [&] (void* dest, int maxBytes)
            {
                if (! recorded && ! (recorded = Staging::recordMade (temp)))
                    return -1;

                return reader.read (dest, maxBytes);
            };

            if (reader.getOpenResult() == PayloadArchive::ReadResult::ok && fs.writeFile (temp, source)
                 && fs.flushFiles ({ temp }))
                return true;

            if (! temp.isSymbolicLink())
                fs.deleteFile (temp);

            return false;
        },
        [&] { return fileMessage (item); });

        if (written != PromptedResult::done)
            return { outcomeOf (written), {} };

        return { StepOutcome::finished, temp };
    }

    /** Flushes every folder of a staged tree, so that the names of its files are on the disk with
        their content before the tree can take an item's place. */
    bool flushFoldersOf (const juce::File& staging)
    {
        auto& fs = FileSystem::getCurrent();
        bool flushed = fs.flushFolder (staging);

        for (const auto& entry : juce::RangedDirectoryIterator (staging, true, "*", juce::File::findDirectories,
                                                                juce::File::FollowSymlinks::no))
            if (! entry.getFile().isSymbolicLink())
                flushed = fs.flushFolder (entry.getFile()) && flushed;

        // Where a folder's own flush is refused, its volume's puts the names on the disk as well.
        return flushed || fs.flushVolume (staging);
    }

    Staged stageFolder (const TargetWork& target, EngineContext& context, const juce::File& item)
    {
        auto& fs = FileSystem::getCurrent();
        auto staging = Staging::newEntryBeside (item);
        auto creation = juce::Result::ok();

        // Created exclusively: a name that someone else took first is given up for a fresh one.
        const auto created = retryUntilDone ([&]
        {
            creation = staging != juce::File() ? fs.createNewDirectory (staging)
                                               : juce::Result::fail ("The staging journal could not be written.");

            // Empty still: what the journal cannot name is taken away at once.
            if (creation.wasOk() && ! Staging::recordMade (staging))
            {
                fs.deleteFile (staging);
                creation = juce::Result::fail ("The staging journal could not be written.");
            }

            if (creation.failed())
                staging = Staging::newEntryBeside (item);

            return creation.wasOk();
        },
        [&] { return createFolderMessage (item, creation); });

        if (created != PromptedResult::done)
            return { outcomeOf (created), {} };

        // Every file of the item is on the disk before the item can take the old one's place:
        // flushed together, not one by one as they are written.
        juce::Array<juce::File> written;
        auto result = extractArchiveFolder (context.archive, target.archivePath, staging, item, &written,
                                            context.readAhead);

        if (result.wasOk() && ! (fs.flushFiles (written) && flushFoldersOf (staging)))
            result = juce::Result::fail ("The files could not be written to the disk.");

        if (result.failed())
        {
            deleteEntry (staging);
            Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Error",
                                                  "Could not create:\n" + item.getFullPathName() + "\n" + result.getErrorMessage(),
                                                  {});
            return { StepOutcome::notInstalled, {} };
        }

        return { StepOutcome::finished, staging };
    }

    //==============================================================================
    /** Puts staged in item's place, whatever kind each is, so that item is at every moment the
        old or the new one: swapped in one step where the system can, otherwise the old one goes
        aside for the moment of one rename. If the new one cannot move in, the old one is put
        back before the user is asked anything, so that "Retry" starts from where it began; the
        staged entry goes unless the item ends up new. */
    StepOutcome swapInAsking (const juce::File& staged, const juce::File& item, const juce::String& message,
                              EngineContext& context)
    {
        auto& fs = FileSystem::getCurrent();

        for (;;)
        {
            forgetJournalProblem();

            if (Staging::recordSwap (staged, item) && fs.exchange (staged, item))
            {
                if (! flushAfterRenames (item.getParentDirectory(), context))
                    return StepOutcome::notInstalled;

                deleteEntry (staged);       // the old item now; left over, the next run removes it
                return StepOutcome::finished;
            }

            const auto aside = Staging::newAsideBeside (item);

            if (aside != juce::File() && fs.move (item, aside))
            {
                if (fs.move (staged, item))
                {
                    if (! flushAfterRenames (item.getParentDirectory(), context))
                        return StepOutcome::notInstalled;

                    deleteEntry (aside);
                    return StepOutcome::finished;
                }

                const auto back = retryUntilDone ([&] { return fs.move (aside, item); }, [&] { return message; });

                if (back != PromptedResult::done)
                {
                    // Never deleted: the next run's preparation puts it back.
                    context.log ("Set aside: " + aside.getFullPathName());
                    deleteEntry (staged);
                    return outcomeOf (back);
                }
            }

            const auto answer = showRetryPrompt (message);

            if (answer != 1)
            {
                deleteEntry (staged);
                return answer == 2 ? StepOutcome::notInstalled : StepOutcome::stopped;
            }
        }
    }

    /** Runs put, which renames staged to item, until it succeeds or the user gives up; the
        staged entry goes either way. */
    template <typename Put>
    StepOutcome putAsking (const juce::File& staged, const juce::File& item, Put&& put, const juce::String& message,
                           EngineContext& context)
    {
        const auto result = retryUntilDone (put, [&] { return message; });

        if (result != PromptedResult::done)
        {
            deleteEntry (staged);
            return outcomeOf (result);
        }

        return flushAfterRenames (item.getParentDirectory(), context) ? StepOutcome::finished
                                                                      : StepOutcome::notInstalled;
    }

    /** Records what the library now holds of ours; a library whose list could not be written
        is not reported finished, as the next update could not tell its files from the user's. */
    StepOutcome recordInstalled (const InstalledFiles& ours, const juce::File& item, StepOutcome outcome,
                                 EngineContext& context)
    {
        if (! ours.writeFor (item, context.log) && outcome == StepOutcome::finished)
            return StepOutcome::notInstalled;

        return outcome;
    }

    /** The content library over an existing one: each new file is moved over its old namesake
        (so each file is always the old or the new version), then the old files of the library's
        own types that the new version does not have go. Only what the list of installed files
        shows to be ours, unchanged, is replaced or deleted (everything of those types for a
        library installed before there were lists, once): the user's own files stay, and so does
        a file of ours that the user changed, the new one then not put in its place. */
    StepOutcome updateLibrary (const TargetWork& target, EngineContext& context,
                               const juce::File& staged, const juce::File& item, const InstalledFiles& placed)
    {
        auto& fs = FileSystem::getCurrent();
        const auto p = item.getFullPathName();
        juce::Array<juce::File> oldFiles;
        const auto searched = searchBeforeRemoval (context, item, target.filePattern, oldFiles);

        if (searched != PromptedResult::done)
        {
            deleteEntry (staged);
            return outcomeOf (searched);
        }

        const auto previous = InstalledFiles::readFor (item, context.log);

        // What the list will say: the new files put in place, and every old file of ours that
        // is still there when the step ends, whichever way it ends.
        InstalledFiles ours;
        const bool ignoreCase = ! juce::File::areFileNamesCaseSensitive();
        juce::StringArray newFiles, placedFiles;    // the new version's files, and those put in place
        juce::Array<juce::File> ourOldFiles;

        for (const auto& f : oldFiles)
        {
            if (liesBeyondLink (item, f, false))
                continue;

            const auto why = previous.whyKept (item, f);

            if (why.isEmpty())
                ourOldFiles.add (f);
            else if (! placed.holds (item, f))      // left as it is if it is the new one already
                context.log ("Kept, " + why + ": " + f.getFullPathName());
        }

        const auto finish = [&] (StepOutcome outcome)
        {
            deleteEntry (staged);

            for (const auto& f : ourOldFiles)
            {
                if (placedFiles.contains (f.getRelativePathFrom (item), ignoreCase) || ! f.existsAsFile())
                    continue;

                if (previous.getSource() == InstalledFiles::Source::none)
                    ours.addAsItIs (item, f);
                else
                    ours.addFrom (previous, item, f);
            }

            return recordInstalled (ours, item, outcome, context);
        };

        context.log ("Create File: " + p);
        clearReadOnlyBelow (item);

        juce::Array<juce::File> entries;

        for (const auto& entry : juce::RangedDirectoryIterator (staged, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            entries.add (entry.getFile());      // parents before what is inside them

        juce::Array<juce::File> changedFolders;     // where something new was given its name
        bool whole = true, refused = false;

        for (const auto& entry : entries)
        {
            const auto rel = entry.getRelativePathFrom (staged);
            const auto destination = item.getChildFile (rel);
            PromptedResult result;

            if (entry.isDirectory() && ! entry.isSymbolicLink())
            {
                if (destination.isDirectory() && ! destination.isSymbolicLink())
                    continue;

                result = createFolderAsking (destination);
            }
            else
            {
                newFiles.add (rel);

                // A file of the user's at one of the new version's names stays. A link there is
                // replaced as the entry it is (what it leads to is never touched), as the
                // extraction puts links in: replacing it loses nothing that anyone wrote.
                if (! destination.isSymbolicLink() && destination.existsAsFile() && ! ourOldFiles.contains (destination)
                     && previous.whyKept (item, destination).isNotEmpty() && ! placed.holds (item, destination))
                {
                    context.log ("Kept, not replaced: " + destination.getFullPathName());
                    whole = false;
                    continue;
                }

                // Never through a link of the user's: what it leads to is not the library.
                result = retryUntilDone ([&] { return ! liesBeyondLink (item, destination, false)
                                                      && fs.move (entry, destination, target.destinationFolder); },
                                         [&] { return replaceFileMessage (destination); });

                if (result == PromptedResult::done)
                {
                    placedFiles.add (rel);
                    ours.addFrom (placed, item, destination);
                }
            }

            if (result == PromptedResult::cancelled)
                return finish (StepOutcome::stopped);

            whole = whole && result == PromptedResult::done;
            refused = refused || result == PromptedResult::ignored;
            changedFolders.addIfNotAlreadyThere (destination.getParentDirectory());
        }

        // The new names are on the disk before any old file goes; where they might not be, the
        // old files the new library does not have stay too.
        const bool flushed = flushAfterRenames (changedFolders, context);
        whole = whole && flushed;
        bool anyDeleted = false;
        juce::Array<juce::File> deletedIn;

        // A new file that did not arrive keeps the old files the new library does not have: the
        // library is then the old one where it is not the new one, and nothing of it is lost.
        for (const auto& f : flushed && ! refused ? ourOldFiles : juce::Array<juce::File>())
        {
            if (liesBeyondLink (item, f, false) || newFiles.contains (f.getRelativePathFrom (item), ignoreCase))
                continue;

            if (fs.deleteFile (f, target.destinationFolder))
            {
                anyDeleted = true;
                deletedIn.addIfNotAlreadyThere (f.getParentDirectory());
            }
            else
            {
                context.log ("Could not remove: " + f.getFullPathName());
                whole = false;
            }
        }

        // The deletions are on the disk before the list stops naming what they took: a file of
        // ours that came back after a power cut, no longer listed, would pass for the user's.
        whole = flushAfterRenames (deletedIn, context) && whole;

        if (whole)
            return finish (StepOutcome::finished);

        // The end box says whether anything of the library changed: "left in place" only when nothing did.
        return finish (placedFiles.isEmpty() && ! anyDeleted ? StepOutcome::notInstalled : StepOutcome::partlyInstalled);
    }

    /** Replaces whatever is at item (nothing, a file, a link or a folder) with the staged entry. */
    StepOutcome replaceItem (EngineContext& context, const juce::File& staged, const juce::File& item)
    {
        auto& fs = FileSystem::getCurrent();
        const auto p = item.getFullPathName();

        if (! item.exists() && ! item.isSymbolicLink())
        {
            context.log ("Create File: " + p);
            return putAsking (staged, item, [&] { return fs.move (staged, item); }, fileMessage (item), context);
        }

        if (item.isDirectory() && ! item.isSymbolicLink())
        {
            juce::Array<juce::File> files;
            const auto guard = searchBeforeRemoval (context, item, {}, files);

            if (guard != PromptedResult::done)
            {
                deleteEntry (staged);
                return outcomeOf (guard);
            }

            clearReadOnlyBelow (item);
            context.log ("Create File: " + p);
            return swapInAsking (staged, item, removeFolderMessage (item), context);
        }

        context.log ("Remove Single File: " + p);
        context.log ("Create File: " + p);

        // Windows replaces no read-only file: the old plug-in loses the attribute first.
        if (! item.isSymbolicLink() && staged.existsAsFile())
            return putAsking (staged, item, [&] { fs.setReadOnly (item, false); return fs.move (staged, item); },
                              replaceFileMessage (item), context);

        return swapInAsking (staged, item, replaceFileMessage (item), context);
    }

    /** Puts the staged entry in item's place; a content library is updated file by file over an
        existing one, and what it put there is recorded. */
    StepOutcome putInPlace (const TargetWork& target, EngineContext& context, const juce::File& staged, const juce::File& item)
    {
        context.log ("Remove File: " + item.getFullPathName());

        if (target.filePattern.isEmpty() || ! staged.isDirectory())
            return replaceItem (context, staged, item);

        const auto placed = InstalledFiles::describeFolder (staged);

        if (item.isDirectory() && ! item.isSymbolicLink())
            return updateLibrary (target, context, staged, item, placed);

        // Nothing of an earlier library is left to tell apart: the list is what was put there.
        const auto outcome = replaceItem (context, staged, item);
        return outcome == StepOutcome::finished ? recordInstalled (placed, item, outcome, context) : outcome;
    }
}

//==============================================================================
StepOutcome Engine::installTarget (const TargetWork& target, EngineContext& context)
{
    if (const auto refused = checkBeforeStep (target, 954256, context))
        return *refused;

    if (const auto refused = refuseLinkedLibrary (target, context))
        return *refused;

    const auto& dest = target.destinationFolder;

    if (! dest.isDirectory())
    {
        context.log ("Create Path: " + dest.getFullPathName());

        if (createFolderAsking (dest) == PromptedResult::cancelled)
            return StepOutcome::stopped;
    }

    std::unique_ptr<FolderHold> hold;

    if (! holdDestination (target, context, hold))
        return StepOutcome::notInstalled;

    const auto item = target.getInstallFile();

    // An old item that stays aside at "Ignore" is given up for the new one, which takes its place.
    if (Staging::removeStale (item, context.log) == Staging::PutBack::cancelled)
        return StepOutcome::stopped;

    const auto staged = target.folderItem ? stageFolder (target, context, item)
                                          : stageSingleFile (target, context, item);

    if (staged.outcome != StepOutcome::finished)
        return staged.outcome;

    const auto outcome = putInPlace (target, context, staged.entry, item);

    // An installed folder item is marked read-only, as the one it replaced was.
    if (target.folderItem && item.isDirectory() && ! item.isSymbolicLink())
        FileSystem::getCurrent().setReadOnly (item, true);

    if (outcome == StepOutcome::finished)
    {
        const auto path = dest.getFullPathName();
        context.properties.setValue (target.installLocationKey, path);
        context.properties.setValue (target.legacyInstallLocationKey, path);
    }

    return outcome;
}
