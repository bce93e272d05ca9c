#pragma once

#include <juce_events/juce_events.h>

/** Calls action once, from the message loop, as soon as condition holds: what a user or the
    system does while a phase pumps the loop (a request to quit, a click). */
class AskWhen : private juce::Timer
{
public:
    AskWhen (std::function<bool()> condition, std::function<void()> whatToDo)
        : when (std::move (condition)), action (std::move (whatToDo))
    {
        startTimer (1);
    }

    ~AskWhen() override     { stopTimer(); }

    bool hasAsked() const noexcept      { return asked; }

private:
    void timerCallback() override
    {
        if (! when())
            return;

        stopTimer();
        asked = true;
        action();
    }

    std::function<bool()> when;
    std::function<void()> action;
    bool asked = false;
};
