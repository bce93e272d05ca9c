// Removing what an earlier installation of a target left (a plug-in file, a bundle folder
// removed whole, or the content library emptied of its own file types only), and the
// uninstall step built on it.
#include "engine/Engine.h"
#include "engine/FileOperations.h"
#include "engine/FolderWalk.h"
#include "engine/InstalledFiles.h"
#include "engine/RemovalSearch.h"
#include "engine/Staging.h"
#include "platform/FileSystem.h"

namespace
{
    /** Takes item out of its place under a staging name beside it, then deletes it there: a kill
        or a file held open (Windows renames no folder with an open file inside) leaves the whole
        item or a staging entry that the next run removes, never half of it. What can be renamed
        but not deleted (on Windows a DLL that a running host has loaded) goes back to its place
        before the user is asked, so that "Ignore" leaves it where the end box says it is. */
    StepOutcome removeWhole (const juce::File& item, const juce::String& message, EngineContext& context)
    {
        auto& fs = FileSystem::getCurrent();

        for (;;)
        {
            juce::File doomed;
            const auto moved = retryUntilDone ([&]
            {
                doomed = Staging::newRemovalBeside (item);
                return doomed != juce::File() && fs.move (item, doomed);
            },
            [&] { return message; });

            if (moved != PromptedResult::done)
                return outcomeOf (moved);

            if (deleteEntry (doomed))
                return StepOutcome::finished;

            context.log ("Could not remove: " + doomed.getFullPathName());

            if (! fs.move (doomed, item))
            {
                // Out of its place and not deleted: the next run's preparation removes it.
                context.log ("Could not put back: " + doomed.getFullPathName());
                return StepOutcome::notInstalled;
            }

            switch (showRetryPrompt (message))
            {
                case 1:  continue;
                case 2:  return StepOutcome::notInstalled;
                default: return StepOutcome::stopped;
            }
        }
    }

    StepOutcome removeItem (const TargetWork& target, EngineContext& context)
    {
        const auto item = target.getInstallFile();
        const auto p = item.getFullPathName();
        auto& fs = FileSystem::getCurrent();
        context.log ("Remove File: " + p);

        // Without a folder there is no item: the path would name one in the drive's root.
        if (target.destinationFolder == juce::File())
            return StepOutcome::finished;

        if (! isItemDirectlyInFolder (target))
        {
            showInternalError (itemOutsideFolderError, target.itemName);
            return StepOutcome::stopped;
        }

        const auto fileMessage = closeApplications + "Could not remove/replace the file:\n" + p;

        // A link at the item's place (a symbolic link, a junction) was not made by us: it goes
        // itself, and nothing it leads to is walked, cleared or deleted.
        if (item.isSymbolicLink())
        {
            context.log ("Remove Link: " + p);
            return outcomeOf (retryUntilDone ([&] { return fs.deleteFile (item); }, [&] { return fileMessage; }));
        }

        if (item.exists() && ! item.isDirectory())
        {
            context.log ("Remove Single File: " + p);

            // Windows deletes no read-only file, as the folder removal knows for its files.
            fs.setReadOnly (item, false);
            return removeWhole (item, fileMessage, context);
        }

        if (! item.isDirectory())
            return StepOutcome::finished;

        const auto folderMessage = removeFolderMessage (item);
        const auto& pattern = target.filePattern;

        for (;;)
        {
            juce::Array<juce::File> found;
            const auto searched = searchBeforeRemoval (context, item, pattern, found);

            if (searched != PromptedResult::done)
                return outcomeOf (searched);

            if (pattern.isEmpty())
            {
                clearReadOnlyBelow (item);
                return removeWhole (item, folderMessage, context);
            }

            // Only the files that the list shows to be ours and unchanged go (every file of the
            // library's types for a library installed before there were lists); without a list
            // to trust, none does, and a library left with them is not reported removed.
            const auto previous = InstalledFiles::readFor (item, context.log);
            const bool trusted = previous.getSource() != InstalledFiles::Source::refused;
            InstalledFiles stillOurs;
            juce::Array<juce::File> deletedIn;
            bool allDeleted = true;

            if (! found.isEmpty())
                clearReadOnlyBelow (item);

            // The walk enters no link; this keeps a folder swapped for one since then out.
            for (auto& f : found)
            {
                if (liesBeyondLink (item, f, false))
                    continue;

                if (const auto why = previous.whyKept (item, f); why.isNotEmpty())
                {
                    context.log ("Kept, " + why + ": " + f.getFullPathName());
                    allDeleted = allDeleted && trusted;
                    continue;
                }

                if (fs.deleteFile (f, target.destinationFolder))
                {
                    deletedIn.addIfNotAlreadyThere (f.getParentDirectory());
                }
                else
                {
                    context.log ("Could not remove: " + f.getFullPathName());
                    allDeleted = false;
                    stillOurs.addAsItIs (item, f);
                }
            }

            // The deletions are on the disk before the list stops naming what they took: a file
            // of ours that came back after a power cut, no longer listed, would pass for the user's.
            allDeleted = flushAfterRenames (deletedIn, context) && allDeleted;

            // The folder goes only when no file at all is left in it; a count the user cut short
            // proves nothing, so the prompt asks and "Retry" starts again from the search.
            juce::Array<juce::File> remaining;
            bool cancelled = false;
            const int m = context.search.findFiles (remaining, item, "*", cancelled);

            if (cancelled)
            {
                switch (showRetryPrompt (searchCancelledMessage (item)))
                {
                    case 1:  continue;
                    case 2:  return StepOutcome::notInstalled;
                    default: return StepOutcome::stopped;
                }
            }

            // A folder that the walk did not enter counts nothing and proves nothing.
            if (FolderWalk::whyNotWalked (item).isNotEmpty())
            {
                context.log ("Left in place, not searched: " + p);
                return StepOutcome::notInstalled;
            }

            if (m == 0)
            {
                // Windows deletes no read-only folder, and an empty library has had nothing
                // cleared yet. A folder that stays is a failing step like any other: asked about,
                // never reported as removed.
                context.log ("Delete Empty Folder " + p);
                const auto deleted = retryUntilDone ([&] { return deleteEntry (item); }, [&] { return folderMessage; });

                if (deleted != PromptedResult::done)
                    return outcomeOf (deleted);

                if (! flushAfterRenames (item.getParentDirectory(), context))
                    return StepOutcome::notInstalled;       // the list stays: it names what may come back

                InstalledFiles::removeFor (item, context.log);
                return allDeleted ? StepOutcome::finished : StepOutcome::notInstalled;
            }

            clearReadOnlyBelow (item);

            // What stays is the user's, but for what would not go: a later installation here
            // must not take the rest for ours. A list that is not trusted is left as it is.
            if (trusted && ! stillOurs.writeFor (item, context.log))
                allDeleted = false;

            return allDeleted ? StepOutcome::finished : StepOutcome::notInstalled;
        }
    }
}

bool Engine::removeInstalledItem (const TargetWork& target, EngineContext& context)
{
    std::unique_ptr<FolderHold> hold;
    return target.destinationFolder == juce::File() || ! holdDestination (target, context, hold)
             || passGoesOn (removeItem (target, context));
}

//==============================================================================
StepOutcome Engine::uninstallTarget (const TargetWork& target, EngineContext& context)
{
    if (const auto refused = checkBeforeStep (target, 28654, context))
        return *refused;

    std::unique_ptr<FolderHold> hold;

    if (! holdDestination (target, context, hold))
        return StepOutcome::notInstalled;

    const auto putBack = Staging::removeStale (target.getInstallFile(), context.log);

    if (putBack == Staging::PutBack::cancelled)
        return StepOutcome::stopped;

    const auto outcome = removeItem (target, context);

    // An old item left aside at "Ignore" has not been removed: the end box names where it waits.
    if (putBack == Staging::PutBack::ignored && outcome == StepOutcome::finished)
        return StepOutcome::notInstalled;

    return outcome;
}
