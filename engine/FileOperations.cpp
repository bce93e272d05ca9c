/*
 * Helpers shared by the installation steps: prompts and refusals, checks made before a step, path
 * containment tests, and the deleting, writing and flushing of files. A step goes ahead when
 * checkBeforeStep returns nothing, and holdDestination then pins the folder that its changes are
 * made in. Disk changes go through FileSystem::getCurrent() and message boxes through
 * Dialogs::getCurrent(). Actions that may be retried run inside retryUntilDone, whose answer
 * outcomeOf turns into the step's outcome. File content goes to a temporary name and is then moved
 * into place; flushing is a separate call, made after the renames or deletions.
 */
#include "engine/FileOperations.h"
#include "engine/Staging.h"
#include "engine/StagingJournal.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"
#include "platform/Platform.h"

const juce::String closeApplications ("Please close all running applications. ");

int showRetryPrompt (const juce::String& message)
{
    // Taking the problem also clears it, so a later prompt does not show it again.
    const auto journal = StagingJournal::takeProblem();
    return Dialogs::getCurrent().showYesNoCancelBox (Dialogs::Icon::question, "An error has occurred",
                                                     journal.isEmpty() ? message : message + "\n" + journal,
                                                     "Retry", "Ignore", "Cancel Installation");
}

void forgetJournalProblem()
{
    StagingJournal::takeProblem();
}

void showInternalError (juce::int64 errorNumber, const juce::String& detail)
{
    Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Internal Error",
                                          "Please contact support: Error Number: " + juce::String (errorNumber) + "\n" + detail,
                                          {});
}

void showInternalError (juce::int64 errorNumber)
{
    Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Internal Error",
                                          "Please contact support: Error Number: " + juce::String (errorNumber), {});
}

const juce::String folderRefusedTitle ("Folder not used");

juce::String folderRefusedMessage (const juce::String& reason, const juce::String& displayName)
{
    return reason + "\n\n" + displayName + " is left out: the installer writes nothing into that folder and removes "
             "nothing from it.\nCheck what the folder holds, remove it or choose another folder, then run the "
             "installer again.";
}

UntrustedEntry findUntrustedDestination (const TargetWork& target)
{
    auto untrusted = findUntrustedEntry (target.destinationFolder);
    const auto item = target.getInstallFile();

    // The folders were looked at first; this covers the item itself, for example a library folder
    // that other users may write to although its parents are sound. The false marks it as no link,
    // which selects the "other users can change it" wording in the log.
    if (! untrusted.found() && item.exists() && ! item.isSymbolicLink()
         && liesInCommonDataFolder (item) && NativeSystem::canOthersChange (item))
        untrusted = { item, false };

    return untrusted;
}

// The order counts: an unticked target returns before its name is looked at, so a broken name
// stops the pass only for a target the user chose. The name checks come before the trust check,
// which builds the item's path from that name.
std::optional<StepOutcome> checkBeforeStep (const TargetWork& target, juce::int64 errorNumber, EngineContext& context)
{
    if (! target.ticked)
        return StepOutcome::untouched;

    // "ab" stops the pass here, "abc" goes on.
    if (target.itemName.length() < 3)
    {
        showInternalError (errorNumber, target.itemName);
        return StepOutcome::stopped;
    }

    // Without a folder the item's path would name one in the drive's root.
    if (target.destinationFolder == juce::File())
        return StepOutcome::untouched;

    // The name comes from the payload: it must never lead a removal or a write elsewhere.
    if (! isItemDirectlyInFolder (target))
    {
        showInternalError (itemOutsideFolderError, target.itemName);
        return StepOutcome::stopped;
    }

    const auto untrusted = findUntrustedDestination (target);

    if (untrusted.found())
    {
        context.log ("Folder refused, " + juce::String (untrusted.isLink ? "it is a link" : "other users can change it")
                       + ": " + untrusted.entry.getFullPathName());
        Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, folderRefusedTitle,
                                              folderRefusedMessage (untrusted.describe(), target.displayName), {});
        return StepOutcome::notInstalled;
    }

    // An empty optional is the go-ahead; every other return ends the step with the outcome it
    // carries.
    return {};
}

bool isLinkedLibrary (const TargetWork& target)
{
    // A non-empty filePattern is what marks the content library here. The folder is tested before
    // getInstallFile() is asked for a path below it.
    return target.filePattern.isNotEmpty() && target.destinationFolder != juce::File()
        && target.getInstallFile().isSymbolicLink();
}

std::optional<StepOutcome> refuseLinkedLibrary (const TargetWork& target, EngineContext& context)
{
    if (! isLinkedLibrary (target))
        return {};

    const auto item = target.getInstallFile().getFullPathName();
    context.log ("Folder refused, it is a link: " + item);
    Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, folderRefusedTitle,
                                          "This folder is a link to another folder:\n" + item + "\n\n" + target.displayName
                                            + " is left out: the installer does not update a library through a link, "
                                              "nor replace the link.\nMove the library back to this folder, then run "
                                              "the installer again.",
                                          {});
    return StepOutcome::notInstalled;
}

bool holdDestination (const TargetWork& target, EngineContext& context, std::unique_ptr<FolderHold>& hold)
{
    const auto& folder = target.destinationFolder;

    // The link test keeps a link whose target is gone from passing as "nothing there": it is no
    // directory, yet it must still go to holdFolder.
    if (! folder.isDirectory() && ! folder.isSymbolicLink())
        return true;

    auto attempt = FileSystem::getCurrent().holdFolder (folder, target.confirmedIdentity);

    if (attempt.hold == nullptr)
    {
        // The problem text may end in a colon, which suits the box, where the path follows on its
        // own line. The log adds its own ": ", so the colon is trimmed first.
        context.log ("Folder refused, " + attempt.problem.trimCharactersAtEnd (":") + ": " + folder.getFullPathName());
        Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, folderRefusedTitle,
                                              folderRefusedMessage (attempt.problem + "\n" + folder.getFullPathName(),
                                                                    target.displayName),
                                              {});
    }

    // On failure this moves a null pointer, so the caller's hold is empty whenever false is
    // returned.
    hold = std::move (attempt.hold);
    return hold != nullptr;
}

bool isItemDirectlyInFolder (const TargetWork& target)
{
    const auto& name = target.itemName;

    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\:"))
        return false;

    // The text test above is not the last word: the path as juce::File builds it must also have
    // the destination as its direct parent.
    return target.getInstallFile().getParentDirectory() == target.destinationFolder;
}

StepOutcome outcomeOf (PromptedResult result)
{
    switch (result)
    {
        case PromptedResult::done:      return StepOutcome::finished;
        case PromptedResult::ignored:   return StepOutcome::notInstalled;
        case PromptedResult::cancelled: break;
    }

    // Reached by cancelled, and by any value the switch does not name, so that doubt stops the
    // pass.
    return StepOutcome::stopped;
}

juce::String createFolderMessage (const juce::File& shownAs, const juce::Result& result)
{
    return closeApplications + "Could not create the directory:\n" + shownAs.getFullPathName() + "\n" + result.getErrorMessage();
}

PromptedResult createFolderAsking (const juce::File& folder, const juce::File& shownAs)
{
    juce::Result result = juce::Result::ok();
    const auto& named = shownAs == juce::File() ? folder : shownAs;

    // What the installer keeps below the machine-wide data folder is changed by the
    // administrators only; elsewhere (program files) folders are made as the system makes them.
    const bool isPrivate = liesInCommonDataFolder (folder);
    auto& fs = FileSystem::getCurrent();

    // Both lambdas share result by reference: each attempt overwrites it, and the message then
    // reports the error of the latest one.
    return retryUntilDone ([&] { result = isPrivate ? fs.createPrivateDirectory (folder) : fs.createDirectory (folder);
                                 return result.wasOk(); },
                           [&] { return createFolderMessage (named, result); });
}

bool liesInside (const juce::File& file, const juce::File& folder)
{
    // Not juce::File::isAChildOf: it recurses once per component of the path, and an archive
    // name of thousands of components would take minutes and a stack as deep.
    auto prefix = folder.getFullPathName();

    // The closing separator keeps siblings apart: with folder /a/b the prefix is /a/b/, which
    // /a/bc does not start with. A root such as / already ends in one and must not get a second.
    if (! prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix << juce::File::getSeparatorChar();

    const auto path = file.getFullPathName();

    // A folder does not lie inside itself: /a/b is shorter than /a/b/.
    if (path.length() <= prefix.length())
        return false;

    return juce::File::areFileNamesCaseSensitive() ? path.startsWith (prefix) : path.startsWithIgnoreCase (prefix);
}

bool liesBeyondLink (const juce::File& root, const juce::File& file, bool includeFile)
{
    // False here says only that no link was found on the way, not that file is inside root; a
    // caller that needs both asks liesInside as well, as extractArchiveFolder does.
    if (! liesInside (file, root))
        return false;

    // A root that is a link leads out of its own tree at once.
    if (root.isSymbolicLink())
        return true;

    // Down from root, one component at a time: a level that is a link leads out of root's tree,
    // and below a level that does not exist there is nothing at all. (Walking up from file with
    // getParentDirectory costs the whole path at every level of a name of thousands of them.)
    auto rootPath = root.getFullPathName();

    if (! rootPath.endsWithChar (juce::File::getSeparatorChar()))
        rootPath << juce::File::getSeparatorChar();

    juce::StringArray components;
    components.addTokens (file.getFullPathName().substring (rootPath.length()),
                          juce::String::charToString (juce::File::getSeparatorChar()), {});
    components.removeEmptyStrings();

    // With root /r and file /r/a/b the components are a and b: two levels are checked with
    // includeFile, otherwise only a.
    const int levels = includeFile ? components.size() : components.size() - 1;
    auto f = root;

    for (int i = 0; i < levels; ++i)
    {
        f = f.getChildFile (components[i]);

        // Tested before exists(), which can be false for a link whose target is gone; the other
        // order could let such a link through.
        if (f.isSymbolicLink())
            return true;

        if (! f.exists())
            return false;
    }

    return false;
}

namespace
{
    void clearReadOnlyBelow (const juce::File& entry, const juce::File& within)
    {
        // juce::File::setReadOnly (false, true) would follow links into other trees (and round a
        // link that points back at its own folder without end); a folder swapped for a link
        // after this looked is refused by the file system.
        if (entry.isDirectory() && ! entry.isSymbolicLink())
            for (const auto& child : entry.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                           juce::File::FollowSymlinks::no))
                if (! child.isSymbolicLink())
                    clearReadOnlyBelow (child, within);

        // The children come first and the entry itself last; within stays the same folder through
        // the whole recursion.
        if (entry.exists() && ! entry.isSymbolicLink())
            FileSystem::getCurrent().setReadOnly (entry, false, within);
    }
}

void clearReadOnlyBelow (const juce::File& item)
{
    clearReadOnlyBelow (item, item.getParentDirectory());
}

bool deleteEntry (const juce::File& item)
{
    auto& fs = FileSystem::getCurrent();

    // A link to a folder also counts as a directory, so without the second test the deletion would
    // be started as a recursive one instead of removing just the link.
    if (item.isDirectory() && ! item.isSymbolicLink())
    {
        clearReadOnlyBelow (item);
        return fs.deleteRecursively (item);
    }

    return fs.deleteFile (item);
}

bool writeArchiveEntry (PayloadReadAhead::Reader& reader, const juce::File& file)
{
    // The open result is tested first, so an entry that could not be opened creates no file. The
    // file system pulls the content through the lambda piece by piece.
    return reader.getOpenResult() == PayloadArchive::ReadResult::ok
        && FileSystem::getCurrent().writeFile (file, [&] (void* dest, int maxBytes) { return reader.read (dest, maxBytes); });
}

bool replaceFileWithEntry (const juce::File& file, PayloadReadAhead::Reader& reader)
{
    // A folder at the target's place is not replaced, and the parent must exist because the
    // temporary file is made there.
    if (file.isDirectory() || ! file.getParentDirectory().isDirectory())
        return false;

    auto& fs = FileSystem::getCurrent();
    const auto temp = Staging::newNameInsideStaging (file);

    // The move runs only after the whole entry was written and checked, so until then the old file
    // stays as it was. If either part fails, control falls through to the cleanup.
    if (writeArchiveEntry (reader, temp) && fs.move (temp, file))
        return true;

    // Written exclusively, so what is at temp is ours unless the write found something there.
    if (! temp.isSymbolicLink())
        fs.deleteFile (temp);

    return false;
}

bool flushAfterRenames (const juce::File& folder, EngineContext& context)
{
    if (FileSystem::getCurrent().flushFolder (folder))
        return true;

    context.log ("Could not flush to the disk: " + folder.getFullPathName());
    return false;
}

bool flushAfterRenames (const juce::Array<juce::File>& folders, EngineContext& context)
{
    // Stays true for an empty list.
    bool flushed = true;

    // The call stands left of && on purpose: the other way round, the first failure would skip the
    // flush of every later folder.
    for (const auto& folder : folders)
        flushed = flushAfterRenames (folder, context) && flushed;

    return flushed;
}
