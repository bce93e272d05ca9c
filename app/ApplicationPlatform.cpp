#include "app/ApplicationPlatform.h"

#if JUCE_LINUX
 #include <unistd.h>
#endif

ApplicationPlatform::ApplicationPlatform (std::function<bool()> idle, std::function<void()> postQuitMessage)
    : isIdle (std::move (idle)), postJuceQuit (std::move (postQuitMessage))
{
}

ApplicationPlatform::~ApplicationPlatform()
{
    stopTimer();

   #if JUCE_LINUX
    if (wakeUp[0] >= 0)
    {
        juce::LinuxEventLoop::unregisterFdCallback (wakeUp[0]);
        ::close (wakeUp[0]);
        ::close (wakeUp[1]);
    }
   #endif
}

void ApplicationPlatform::quit()
{
    // Posted at once when nothing can follow it (a session ending must not wait for a timer);
    // otherwise looked at again until it can.
    if (canQuitNow())
        postQuit();
    else
        startTimer (50);
}

bool ApplicationPlatform::canQuitNow() const
{
    return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0 && isIdle();
}

void ApplicationPlatform::timerCallback()
{
    if (! canQuitNow())
        return;

    stopTimer();
    postQuit();
}

void ApplicationPlatform::postQuit()
{
    postJuceQuit();

   #if JUCE_LINUX
    // JUCE's Linux loop keeps the descriptors of one dispatch in a list that the loops run inside
    // a handler (a phase's progress, a box) refill. When the quit arrives in the same dispatch
    // after such a handler, the main loop can take that dispatch for an empty one and wait for a
    // further event before it looks at the quit; and once the quit is posted, no message can
    // follow it. A descriptor that stays readable is that further event.
    if (wakeUp[0] < 0 && ::pipe (wakeUp) == 0)
    {
        juce::LinuxEventLoop::registerFdCallback (wakeUp[0], [] (int) {});
        [[maybe_unused]] const auto written = ::write (wakeUp[1], "q", 1);
    }
   #endif
}
