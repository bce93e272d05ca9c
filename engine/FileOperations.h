#pragma once

#include "engine/EngineContext.h"
#include "payload/PayloadArchive.h"
#include "platform/FolderTrust.h"
#include <optional>

/** A removal never deletes more than this many files from one item. */
constexpr int maxFilesPerRemoval = 150;

/** The three-button prompt for a failing file-system step:
    1 = "Retry", 2 = "Ignore", 0 = "Cancel Installation" (or the box was closed). When a write of
    the staging journal failed in the step, the message says why and where. */
int showRetryPrompt (const juce::String& message);

/** Forgets why an earlier staging-journal write failed, before an attempt whose own failure the
    next retry prompt will explain. */
void forgetJournalProblem();

/** The "Internal Error" box with its error number; detail follows on a new line when given. */
void showInternalError (juce::int64 errorNumber, const juce::String& detail);

/** The "Internal Error" box with only the number (no line break after it). */
void showInternalError (juce::int64 errorNumber);

/** The "Internal Error" number of an item that would not lie directly in its destination folder. */
constexpr juce::int64 itemOutsideFolderError = 64251;

/** True when the target's item is a direct child of its destination folder: the item's name
    holds no separator, drive or stream colon, and is not "." or "..". */
bool isItemDirectlyInFolder (const TargetWork& target);

/** What every step checks first, before anything is removed or written: an unticked target,
    or one without a destination folder, is left alone; an item name of fewer than three
    characters is a broken package, reported with errorNumber, and an item that would not lie
    directly in its folder is reported with itemOutsideFolderError: both stop the pass. A
    destination below the machine-wide application-data folder that is a link or that others
    can change, there or above it (FolderTrust.h), is refused with a box that names it: the
    target is not installed and the pass goes on. Nothing when the step may go ahead. */
std::optional<StepOutcome> checkBeforeStep (const TargetWork& target, juce::int64 errorNumber, EngineContext& context);

/** The first entry of the target's destination, or its item, that the elevated installer
    must not trust, which checkBeforeStep refuses. Only folders below the machine-wide data
    folder are checked: there a standard user may have been first. A link at the item's place
    is not refused here: it is removed as itself. */
UntrustedEntry findUntrustedDestination (const TargetWork& target);

/** True when the target is the content library and its item is a link (an administrator moved
    the library elsewhere and left a link): an update would replace the link with a new folder
    and cut the user's files off from the library, so the installation leaves it alone. */
bool isLinkedLibrary (const TargetWork& target);

/** For a linked library (isLinkedLibrary): logs it and shows the box that says it is left alone,
    and returns notInstalled; nothing for any other target. */
std::optional<StepOutcome> refuseLinkedLibrary (const TargetWork& target, EngineContext& context);
/** Holds the target's destination folder for its step (FileSystem::holdFolder), checked to be
    the folder the user confirmed: from then on every change in it is made relative to the hold.
    Nothing is held where no folder or link is there (nothing can be changed in it then; the
    step's own prompts say what fails). False when the folder cannot be held: a box that names
    it refuses it ("Folder not used"), and the log says why. */
bool holdDestination (const TargetWork& target, EngineContext& context, std::unique_ptr<FolderHold>& hold);

/** The box that refuses a folder: its title, and its message for the target named displayName. */
extern const juce::String folderRefusedTitle;
juce::String folderRefusedMessage (const juce::String& reason, const juce::String& displayName);

/** The start of every retry prompt's message. */
extern const juce::String closeApplications;

/** What became of a step that the user may retry. */
enum class PromptedResult { done, ignored, cancelled };

/** Repeats step until it succeeds or the user stops asking for "Retry"; message() is
    evaluated afresh for every prompt. */
template <typename Step, typename Message>
PromptedResult retryUntilDone (Step&& step, Message&& message)
{
    for (;;)
    {
        forgetJournalProblem();     // the prompt names only what went wrong in this attempt

        if (step())
            return PromptedResult::done;

        switch (showRetryPrompt (message()))
        {
            case 1:  continue;
            case 2:  return PromptedResult::ignored;
            default: return PromptedResult::cancelled;
        }
    }
}

/** The step's outcome after a prompted action: done finishes it, "Ignore" leaves the target
    unfinished, "Cancel Installation" stops the pass. */
StepOutcome outcomeOf (PromptedResult result);

/** The retry prompt's message for a folder that could not be created: it names shownAs and
    the reason. */
juce::String createFolderMessage (const juce::File& shownAs, const juce::Result& result);

/** Creates folder and its parents, asking on failure with the directory message naming
    shownAs (folder itself when not given). */
PromptedResult createFolderAsking (const juce::File& folder, const juce::File& shownAs = {});

/** True when file lies below folder (by their full paths, which must be normalised). */
bool liesInside (const juce::File& file, const juce::File& folder);

/** True when root itself or a folder between it and file (exclusive) is a symbolic link, or file
    itself is one when includeFile is set: such a path leads out of root's own tree. */
bool liesBeyondLink (const juce::File& root, const juce::File& file, bool includeFile);

/** Clears the read-only attribute of item and of everything below it. Symbolic links below item
    are not followed: what they point at is not part of the item. */
void clearReadOnlyBelow (const juce::File& item);

/** Deletes what is at item, a folder with everything in it, after clearing its read-only
    attributes; links are removed, never followed. True when nothing is left there. */
bool deleteEntry (const juce::File& item);

/** After the renames or deletions in folder: they are on the disk before anything that counts
    on them happens (an old item deleted after the new one took its place, the list of
    installed files written after the deletions), so that a power cut cannot bring back a folder
    holding neither version, nor a file of ours that no list names any more (on FAT a deletion
    can reach the disk before a rename). False, logged, when the folder could not be flushed:
    the target is then not reported finished. */
bool flushAfterRenames (const juce::File& folder, EngineContext& context);

/** The same for every folder of folders, each flushed whatever happened to the others. */
bool flushAfterRenames (const juce::Array<juce::File>& folders, EngineContext& context);

/** Writes what reader reads, an archive entry not read before, as the whole content of file,
    which must not exist yet, in pieces (FileSystem::writeFile with a source): no more of the
    entry is held in memory than one piece, whatever its size, and its size and CRC-32 are
    checked against the archive's record as it passes, the write failing at the end where they
    differ. Not flushed. False when the entry is damaged or the write fails; whatever was
    created is the caller's to delete. */
bool writeArchiveEntry (PayloadReadAhead::Reader& reader, const juce::File& file);

/** Writes what reader reads as the whole content of file (writeArchiveEntry), through
    a hidden temporary file in the same folder that then replaces it in one step. Unlike
    juce::File::replaceWithData, a failed write never leaves a short file, and an empty entry
    gives an empty file rather than none. Not flushed. The folder must exist. */
bool replaceFileWithEntry (const juce::File& file, PayloadReadAhead::Reader& reader);
