#include "app/ApplicationPlatform.h"

ApplicationPlatform::ApplicationPlatform (std::function<bool()> idle)
    : isIdle (std::move (idle))
{
}

ApplicationPlatform::~ApplicationPlatform()
{
    stopTimer();
}

void ApplicationPlatform::quit()
{
    // Posted at once when nothing can follow it (a session ending must not wait for a timer);
    // otherwise looked at again until it can.
    if (canQuitNow())
        SystemPlatform::quit();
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
    SystemPlatform::quit();
}
