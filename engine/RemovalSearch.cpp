#include "engine/RemovalSearch.h"
#include "engine/FolderWalk.h"

juce::String removeFolderMessage (const juce::File& item)
{
    return closeApplications + "Could not remove/replace the directory:\n" + item.getFullPathName();
}

juce::String searchCancelledMessage (const juce::File& item)
{
    return "The search was cancelled before it had seen every file in the directory:\n" + item.getFullPathName()
             + "\n\"Retry\" searches again; \"Ignore\" leaves the directory as it is now.";
}

PromptedResult searchBeforeRemoval (EngineContext& context, const juce::File& item, const juce::String& pattern,
                                    juce::Array<juce::File>& found)
{
    const auto p = item.getFullPathName();
    const bool wholeFolder = pattern.isEmpty();

    for (;;)
    {
        context.log ("Remove Folder: " + p);

        if (! wholeFolder)
            context.log ("Delete/Replace Files");

        // A folder the walk does not enter has not been counted: its files, the user's among
        // them, may be there, so neither the guard nor any deletion may rest on an empty count.
        // Nothing is asked: "Retry" would walk nothing again.
        if (const auto why = FolderWalk::whyNotWalked (item); why.isNotEmpty())
        {
            context.log ("Left in place, not searched (" + why + "): " + p);
            return PromptedResult::ignored;
        }

        found.clearQuick();
        bool cancelled = false;
        const int n = context.search.findFiles (found, item, wholeFolder ? juce::String ("*") : pattern, cancelled);

        if (cancelled)
        {
            switch (showRetryPrompt (searchCancelledMessage (item)))
            {
                case 1:  continue;
                case 2:  return PromptedResult::ignored;
                default: return PromptedResult::cancelled;
            }
        }

        if (n > maxFilesPerRemoval)
        {
            showInternalError (wholeFolder ? 82468 : 57846, p);
            return PromptedResult::cancelled;
        }

        return PromptedResult::done;
    }
}
