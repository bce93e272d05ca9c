#pragma once

#include "engine/EngineContext.h"
#include "engine/FolderWalk.h"
#include <juce_gui_basics/juce_gui_basics.h>

class TargetOwner;

/** Walks a folder tree on a worker thread behind a modal window with a "Cancel" button.
    Only findFilesWithProgress creates it. */
class SearchFileThread : public juce::ThreadWithProgressWindow
{
public:
    SearchFileThread (const juce::File& folder, juce::Array<juce::File>* results,
                      int whatToLookFor, bool recursive, const juce::String& pattern,
                      FolderWalk::Links links = FolderWalk::Links::entries);
    ~SearchFileThread() override;

    void run() override;

    /** Fires its callback once, interval milliseconds after it is started. */
    class InternalTimer : public juce::Timer
    {
    public:
        explicit InternalTimer (std::function<void()> callback);
        ~InternalTimer() override;

        void timerCallback() override;

    private:
        std::function<void()> callback;
        JUCE_DECLARE_NON_COPYABLE (InternalTimer)
    };

    /** The window's title for a pattern. */
    static juce::String getTitleFor (const juce::String& pattern);

private:
    juce::File folder;
    juce::Array<juce::File>* results;
    int whatToLookFor;
    bool recursive;
    juce::StringArray patterns;
    FolderWalk::Links links;

    JUCE_DECLARE_NON_COPYABLE (SearchFileThread)
};

/** Walks folder (recursively if asked) for files or folders (juce::File::findFiles or
    findDirectories) whose names match one of the ";"-separated wildcard patterns, ignoring
    case, and appends them to results. Returns how many entries it appended.

    The walk runs on a worker thread under a modal window that becomes visible after one
    second and can be cancelled; a cancelled walk reports what it found until then, and sets
    *wasCancelled (if given) so that callers never mistake a partial count for a full one.
    links says which links the walk follows (FolderWalk::walk). Call on the message thread. */
int findFilesWithProgress (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                           bool recursive, const juce::String& pattern, bool* wasCancelled = nullptr,
                           FolderWalk::Links links = FolderWalk::Links::entries);

/** The engine's file walk in the search window: what the removal runs while the installer's
    window is up. */
class SearchWindowFileSearch : public FileSearch
{
public:
    int findFiles (juce::Array<juce::File>& results, const juce::File& folder,
                   const juce::String& pattern, bool& cancelled) override;

    /** The engine's context for a step of a row of owner's, with this walk. */
    static EngineContext makeContext (TargetOwner& owner);
};
