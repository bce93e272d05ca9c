#include "PumpCounter.h"

#include <juce_events/juce_events.h>

namespace
{
    int pumps = 0;
    double pumpSeconds = 0;
}

void PumpCounter::reset()       { pumps = 0; pumpSeconds = 0; }
int PumpCounter::count()        { return pumps; }
double PumpCounter::seconds()   { return pumpSeconds; }

// bool juce::MessageManager::runDispatchLoopUntil (int), by its mangled name: the linker sends
// every call to __wrap_<name> and makes __real_<name> the library's own.
extern "C" bool __real__ZN4juce14MessageManager20runDispatchLoopUntilEi (juce::MessageManager*, int);

extern "C" bool __wrap__ZN4juce14MessageManager20runDispatchLoopUntilEi (juce::MessageManager* manager, int milliseconds)
{
    // The progress display's and the log's runs are the 50 ms ones; the search window polls
    // in 5 ms runs and the benchmark's own waiting uses 10 ms.
    if (milliseconds != 50)
        return __real__ZN4juce14MessageManager20runDispatchLoopUntilEi (manager, milliseconds);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto result = __real__ZN4juce14MessageManager20runDispatchLoopUntilEi (manager, milliseconds);
    pumpSeconds += (juce::Time::getMillisecondCounterHiRes() - start) / 1000.0;
    ++pumps;
    return result;
}
