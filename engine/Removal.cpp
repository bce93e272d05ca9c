// Removing what an earlier installation of a target left (a plug-in file, a bundle folder
// removed whole, or the content library emptied of its own file types only), and the
// uninstall step built on it.
#include "engine/Engine.h"
#include "engine/FileOperations.h"
#include "engine/Staging.h"
#include "platform/FileSystem.h"

bool Engine::removeInstalledItem (const TargetWork& target, EngineContext& context)
{
    const auto item = target.getInstallFile();
    const auto p = item.getFullPathName();
    auto& fs = FileSystem::getCurrent();
    context.log ("Remove File: " + p);

    // Without a folder there is no item: the path would name one in the drive's root.
    if (target.destinationFolder == juce::File())
        return true;

    if (! isItemDirectlyInFolder (target))
    {
        showInternalError (itemOutsideFolderError, target.itemName);
        return false;
    }

    if (item.exists() && ! item.isDirectory())
    {
        context.log ("Remove Single File: " + p);

        // Windows deletes no read-only file, as the folder removal knows for its files.
        return retryUntilDone ([&] { fs.setReadOnly (item, false); return fs.deleteFile (item); },
                               [&] { return closeApplications + "Could not remove/replace the file:\n"
                                              + target.getInstallFile().getFullPathName(); })
               != PromptedResult::cancelled;
    }

    if (! item.isDirectory())
        return true;

    const auto folderMessage = [&] { return closeApplications + "Could not remove/replace the directory:\n" + p; };
    const auto& pattern = target.filePattern;

    for (;;)
    {
        context.log ("Remove Folder: " + p);

        // A search the user cancelled has not seen every file: neither the size guard nor the
        // "no files left" decision may rest on it, so the folder counts as not removable.
        bool cancelled = false;

        if (pattern.isNotEmpty())
        {
            context.log ("Delete/Replace Files");

            juce::Array<juce::File> found;
            const int n = context.search.findFiles (found, item, pattern, cancelled);

            if (! cancelled)
            {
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
                        fs.deleteFile (f);
            }
        }

        juce::Array<juce::File> remaining;
        int m = 0;

        if (! cancelled)
            m = context.search.findFiles (remaining, item, "*", cancelled);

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
            if (m == 0)
            {
                context.log ("Delete Empty Folder " + p);
                fs.deleteRecursively (item);
            }
        }
        else if (m > maxFilesPerRemoval)
        {
            showInternalError (82468, p);
            return false;
        }

        clearReadOnlyBelow (item);

        if (pattern.isNotEmpty())
            return true;

        return retryUntilDone ([&] { return fs.deleteRecursively (item); }, folderMessage) != PromptedResult::cancelled;
    }
}

//==============================================================================
StepOutcome Engine::uninstallTarget (const TargetWork& target, EngineContext& context)
{
    if (const auto refused = checkBeforeStep (target, 28654))
        return *refused;

    Staging::removeStale (target.getInstallFile());

    if (! removeInstalledItem (target, context))
        return StepOutcome::stopped;

    return StepOutcome::finished;
}
