#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Walks a folder tree on a worker thread behind a modal window with a "Cancel" button.
    Only findFilesWithProgress creates it. */
class SearchFileThread : public juce::ThreadWithProgressWindow
{
public:
    SearchFileThread (const juce::File& folder, juce::Array<juce::File>* results,
                      int whatToLookFor, bool recursive, const juce::String& pattern);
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

    /** The patterns of a pattern string: split at ";" and ",", trimmed, empty ones dropped. */
    static juce::StringArray splitPatterns (const juce::String& pattern);

private:
    int entriesVisited = 0;
    juce::File folder;
    juce::Array<juce::File>* results;
    int whatToLookFor;
    bool recursive;
    juce::StringArray patterns;

    JUCE_DECLARE_NON_COPYABLE (SearchFileThread)
};

/** Walks folder (recursively if asked) for files or folders (juce::File::findFiles or
    findDirectories) whose names match one of the ";"-separated wildcard patterns, ignoring
    case, and appends them to results. Returns how many entries it appended.

    The walk runs on a worker thread under a modal window that becomes visible after one
    second and can be cancelled; a cancelled walk reports what it found until then, and sets
    *wasCancelled (if given) so that callers never mistake a partial count for a full one.
    Call on the message thread. */
int findFilesWithProgress (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                           bool recursive, const juce::String& pattern, bool* wasCancelled = nullptr);
