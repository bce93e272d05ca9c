#pragma once

#include "platform/Platform.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The real machine as the running application sees it: a quit asked for while a message box
    waits for its button, while the wizard is starting up or while it works through a phase is
    held back until all of that is over, and then posted.

    JUCE's quit stops every modal loop once it has arrived, so a quit posted straight away
    would close the boxes still to come (the next missing metadata entry, the next row's
    "Internal Error") without waiting for their buttons. */
class ApplicationPlatform : public SystemPlatform,
                            private juce::Timer
{
public:
    /** isIdle: true when the application has started and no phase runs; postJuceQuit posts
        JUCE's own quit (tests count the posts instead). */
    explicit ApplicationPlatform (std::function<bool()> isIdle,
                                  std::function<void()> postJuceQuit = [] { juce::JUCEApplicationBase::quit(); });
    ~ApplicationPlatform() override;

    void quit() override;

    /** True when a quit may be posted now: the application is idle and no box is open. */
    bool canQuitNow() const;

private:
    void timerCallback() override;
    void postQuit();

    std::function<bool()> isIdle;
    std::function<void()> postJuceQuit;
    int wakeUp[2] = { -1, -1 };
};
