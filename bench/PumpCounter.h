#pragma once

/** Counts the 50 ms message-loop runs with which the progress display and the log keep the
    window alive (juce::MessageManager::runDispatchLoopUntil (50)), and the time spent in them.

    The benchmarks are linked with --wrap for that member function, so every call from the
    installer's code and from the library's other modules goes through the counter first. */
namespace PumpCounter
{
    void reset();
    int count();
    double seconds();
}
