// What the install and uninstall passes do with one target: remove what an earlier
// installation left, write the target from the archive, remember its folder.
#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFileThread.h"
#include "engine/ArchiveFolderExtraction.h"
#include "engine/FileOperations.h"
#include "platform/Dialogs.h"
#include "payload/PayloadArchive.h"
#include "settings/PluginSetupProperties.h"

namespace
{
    // Put in front of each retry message below, since the steps it goes with delete, create or
    // replace something on the disk.
    const juce::String closeApplications ("Please close all running applications. ");

    // The folder, removal and write steps below treat only cancelled as a stop; ignored lets the
    // pass go on although the step never succeeded.
    enum class Outcome { done, ignored, cancelled };

    /** Repeats step until it succeeds or the user stops asking for "Retry". */
    template <typename Step, typename Message>
    Outcome retryUntilDone (Step&& step, Message&& message)
    {
        for (;;)
        {
            if (step())
                return Outcome::done;

            // The message is built only after a failed step, so it can quote what that very
            // attempt left behind, such as the error text in createFolder's result.
            switch (showRetryPrompt (message()))
            {
                case 1:  continue;
                case 2:  return Outcome::ignored;
                default: return Outcome::cancelled;
            }
        }
    }

    /** Creates folder (and its parents), asking on failure; false when the user cancels. */
    bool createFolder (const juce::File& folder)
    {
        juce::Result result = juce::Result::ok();

        return retryUntilDone ([&] { result = folder.createDirectory(); return result.wasOk(); },
                               [&] { return closeApplications + "Could not create the directory:\n"
                                              + folder.getFullPathName() + "\n" + result.getErrorMessage(); })
               != Outcome::cancelled;
    }

    // Checked before anything is removed or written: a name of two characters or fewer is refused,
    // one of three passes.
    bool lengthIsValid (const juce::String& itemName)
    {
        return itemName.length() >= 3;
    }
}

//==============================================================================
bool PluginLocationInstaller::removeInstalledItem()
{
    // True means that the caller may go on, not that the item is gone: it is also returned when
    // nothing was there or the user ignored a failure. False ends the step, after a cancel or a
    // tripped size guard.
    const auto item = getInstallFile();
    const auto p = item.getFullPathName();
    owner->appendLog ("Remove File: " + p);

    if (p.isNotEmpty() && item.exists() && ! item.isDirectory())
    {
        owner->appendLog ("Remove Single File: " + p);

        return retryUntilDone ([&] { return item.deleteFile(); },
                               [&] { return closeApplications + "Could not remove/replace the file:\n"
                                              + getDestinationFolder().getChildFile (getItemName()).getFullPathName(); })
               != Outcome::cancelled;
    }

    if (p.isEmpty() || ! item.isDirectory())
        return true;

    const auto folderMessage = [&] { return closeApplications + "Could not remove/replace the directory:\n" + p; };
    // An empty pattern means that the whole folder goes; with a pattern the matching files are
    // deleted and the folder stays as long as other files are left in it.
    const auto pattern = getFilePattern();

    // Only a cancelled search followed by "Retry" comes round again, and it starts over with the
    // first search, because the counts of the broken-off round are of no use.
    for (;;)
    {
        owner->appendLog ("Remove Folder: " + p);

        // A search the user cancelled has not seen every file: neither the size guard nor the
        // "no files left" decision may rest on it, so the folder counts as not removable.
        bool cancelled = false;

        if (pattern.isNotEmpty())
        {
            owner->appendLog ("Delete/Replace Files");

            juce::Array<juce::File> found;
            const int n = findFilesWithProgress (found, juce::File::findFiles, item, true, pattern, &cancelled);

            if (! cancelled)
            {
                // The guard comes before the first deletion, so a match count above the limit
                // leaves the folder as it was.
                if (n > maxFilesPerRemoval)
                {
                    showInternalError (57846, p);
                    return false;
                }

                if (n > 0)
                    clearReadOnlyBelow (item);

                // The walk follows links, so it also reports files that only a link inside the
                // library leads to: those belong elsewhere and stay.
                for (auto& f : found)
                    if (! liesBeyondLink (item, f, false))
                        f.deleteFile();
            }
        }

        // Counted afresh after the deletions. With a pattern the count tells whether any file is
        // left; without one it is the size guard for the recursive delete.
        juce::Array<juce::File> remaining;
        int m = 0;

        if (! cancelled)
            m = findFilesWithProgress (remaining, juce::File::findFiles, item, true, "*", &cancelled);

        if (cancelled)
        {
            switch (showRetryPrompt (folderMessage()))
            {
                case 1:  continue;
                case 2:  return true;
                default: return false;
            }
        }

        if (pattern.isNotEmpty())
        {
            // Files are counted, not subfolders: if 12 files all matched and were deleted, m is 0
            // and the folder goes with its empty subfolders; one other file makes m 1 and keeps
            // it.
            if (m == 0)
            {
                owner->appendLog ("Delete Empty Folder " + p);
                item.deleteRecursively();
            }
        }
        else if (m > maxFilesPerRemoval)
        {
            showInternalError (82468, p);
            return false;
        }

        // Read-only items can make the recursive delete fail, and installTarget leaves its folder
        // items read-only.
        clearReadOnlyBelow (item);

        if (pattern.isNotEmpty())
            return true;

        // "Retry" repeats the delete alone, without a new count. After an ignored failure the
        // result is true, so installTarget writes into whatever is left of the folder.
        return retryUntilDone ([&] { return item.deleteRecursively(); }, folderMessage) != Outcome::cancelled;
    }
}

//==============================================================================
bool PluginLocationInstaller::installTarget()
{
    // The order is: check, create the destination, read a single file's entry, remove the old
    // item, write the new one, remember the folder. A disabled target or one without a destination
    // returns true without being marked finished.
    if (! isTargetEnabled())
        return true;

    if (! lengthIsValid (getItemName()))
    {
        showInternalError (954256, getItemName());
        return false;
    }

    const auto dest = getDestinationFolder();

    if (dest == juce::File())
        return true;

    if (! dest.isDirectory())
    {
        owner->appendLog ("Create Path: " + dest.getFullPathName());

        if (! createFolder (dest))
            return false;
    }

    const auto item = getInstallFile();
    const auto& archive = owner->getArchive();
    const auto fileMessage = [&] { return closeApplications + "Could not create the file:\n" + item.getFullPathName(); };

    // A single file is read and checked against the archive before the old one is removed: a
    // damaged entry is a failed write, and whatever is on disk stays as it was.
    const int index = isFolderItem() ? -1 : archive.indexOfEntry (getArchivePath());
    juce::MemoryBlock data;

    if (index >= 0)
    {
        const auto read = retryUntilDone ([&] { return archive.readVerifiedEntry (index, data) == PayloadArchive::ReadResult::ok; },
                                          fileMessage);

        if (read == Outcome::cancelled)
            return false;

        if (read == Outcome::ignored)
            return rememberAndFinish();
    }

    if (! removeInstalledItem())
        return false;

    owner->appendLog ("Create File: " + item.getFullPathName());

    if (isFolderItem())
    {
        if (! createFolder (item))
            return false;

        const auto result = extractArchiveFolder (archive, getArchivePath(), item);

        if (result.failed())
            Dialogs::getCurrent().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Error",
                                                  "Could not create:\n" + item.getFullPathName() + "\n" + result.getErrorMessage(),
                                                  {});

        // The second argument limits this to the folder itself, not its contents. It comes last
        // because the extraction still has to write into the folder.
        item.setReadOnly (true, false);
    }
    else if (index < 0)
    {
        showInternalError (42568, item.getFullPathName());
    }
    else if (retryUntilDone ([&] { return replaceFileWithData (item, data); }, fileMessage) == Outcome::cancelled)
    {
        return false;
    }

    return rememberAndFinish();
}

// Stores the destination folder, not the item's own path, under both keys, so that a lookup by
// either one finds the same folder.
bool PluginLocationInstaller::rememberAndFinish()
{
    const auto path = getDestinationFolder().getFullPathName();
    auto& properties = owner->getProperties();
    properties.setValue (getInstallLocationKey(), path);
    properties.setValue (getLegacyInstallLocationKey(), path);

    markFinished();
    return true;
}

// Shares installTarget's guards on the target and its name, but does not touch the remembered
// folder.
bool PluginLocationInstaller::uninstallTarget()
{
    if (! isTargetEnabled())
        return true;

    if (! lengthIsValid (getItemName()))
    {
        showInternalError (28654, getItemName());
        return false;
    }

    if (! removeInstalledItem())
        return false;

    markFinished();
    return true;
}
