#include "targets/SearchFileThread.h"
#include "targets/TargetOwner.h"
#include "engine/FolderWalk.h"

SearchFileThread::SearchFileThread (const juce::File& f, juce::Array<juce::File>* r,
                                    int what, bool rec, const juce::String& pattern, FolderWalk::Links l)
    : juce::ThreadWithProgressWindow (getTitleFor (pattern), false, true, 10000, {}, nullptr),
      folder (f),
      results (r),
      whatToLookFor (what),
      recursive (rec),
      patterns (FolderWalk::splitPatterns (pattern)),
      links (l)
{
    // The library gives a lone button the escape key; a stray key press must not cut the walk short.
    for (auto* child : getAlertWindow()->getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            button->clearShortcuts();
}

SearchFileThread::~SearchFileThread() = default;

juce::String SearchFileThread::getTitleFor (const juce::String& pattern)
{
    return "Search for previously installed " + pattern + ", please wait";
}

void SearchFileThread::run()
{
    FolderWalk::walk (folder, whatToLookFor, recursive, patterns, *results, [this] (int visited)
    {
        setStatusMessage (juce::String (visited));
        return ! threadShouldExit();
    }, links);
}

//==============================================================================
SearchFileThread::InternalTimer::InternalTimer (std::function<void()> cb)
    : callback (std::move (cb))
{
}

SearchFileThread::InternalTimer::~InternalTimer()
{
    stopTimer();
}

void SearchFileThread::InternalTimer::timerCallback()
{
    stopTimer();

    if (callback != nullptr)
        callback();
}

//==============================================================================
namespace
{
    /** Screen readers say what the window says: its title, then the number of entries examined. */
    void announceSearchWindow (juce::Component& window)
    {
        if (auto* handler = window.getAccessibilityHandler())
            juce::AccessibilityHandler::postAnnouncement (handler->getDescription(),
                                                          juce::AccessibilityHandler::AnnouncementPriority::medium);
    }
}

int findFilesWithProgress (juce::Array<juce::File>& results, int whatToLookFor, const juce::File& folder,
                           bool recursive, const juce::String& pattern, bool* wasCancelled, FolderWalk::Links links)
{
    const int sizeBefore = results.size();
    bool cancelled = false;

    {
        SearchFileThread thread (folder, &results, whatToLookFor, recursive, pattern, links);

        if (juce::MessageManager::getInstance()->hasStopMessageBeenSent())
        {
            // Once the application is quitting no message loop dispatches any more, so the
            // window's modal loop would never see the worker finish: walk here instead.
            thread.run();
        }
        else
        {
            juce::Component::SafePointer<juce::Component> window (thread.getAlertWindow());
            window->setAlpha (0.0f);

            // Screen readers meet the window when the eye does: not while it is transparent.
            window->setAccessible (false);

            // Quick walks finish before this fires and never show a window.
            SearchFileThread::InternalTimer reveal ([window]
            {
                if (window != nullptr)
                {
                    window->setAlpha (1.0f);
                    window->setAccessible (true);
                    announceSearchWindow (*window);
                }
            });

            reveal.startTimer (1000);
            cancelled = ! thread.runThread();
        }
    }

    if (wasCancelled != nullptr)
        *wasCancelled = cancelled;

    return results.size() - sizeBefore;
}

//==============================================================================
int SearchWindowFileSearch::findFiles (juce::Array<juce::File>& results, const juce::File& folder,
                                       const juce::String& pattern, bool& cancelled)
{
    return findFilesWithProgress (results, juce::File::findFiles, folder, true, pattern, &cancelled);
}

EngineContext SearchWindowFileSearch::makeContext (TargetOwner& owner)
{
    static SearchWindowFileSearch search;
    return { owner.getArchive(), owner.getProperties(), [&owner] (const juce::String& line) { owner.appendLog (line); }, search };
}
