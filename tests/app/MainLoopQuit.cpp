// The application's quit ends JUCE's main loop however the dispatch that carries it began: also
// when it arrives in the dispatch of a message whose handler ran loops of its own (a phase's
// progress, a box), which on Linux can leave the main loop waiting for an event that never comes.
// In a runner of its own: once the quit is posted, no message reaches this process any more.

#include <gtest/gtest.h>

#include "app/ApplicationPlatform.h"
#include <atomic>
#include <thread>

TEST (MainLoop, EndsWhenTheQuitArrivesAfterAHandlersOwnLoops)
{
    ApplicationPlatform platform ([] { return true; });

    juce::MessageManager::callAsync ([&platform]
    {
        // A phase: the message loop runs inside the handler, the last time finding nothing to do.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);

        for (int i = 0; i < 3; ++i)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (0);

        // Its end, idle with no box open: the quit is posted at once.
        platform.quit();
    });

    // A loop that does not end is ended from outside, as a failure.
    std::atomic<bool> ended { false };
    std::thread guard ([&ended]
    {
        for (int i = 0; i < 300 && ! ended; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));

        if (! ended)
        {
            std::fprintf (stderr, "FAILED: the main loop was still waiting 30 s after the quit had arrived\n");
            std::_Exit (1);
        }
    });

    juce::MessageManager::getInstance()->runDispatchLoop();
    ended = true;
    guard.join();

    EXPECT_TRUE (juce::MessageManager::getInstance()->hasStopMessageBeenSent());
}
