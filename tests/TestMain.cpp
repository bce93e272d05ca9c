#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
    juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);

    // Behave as the installer does on X11: thread-safe Xlib and JUCE's X error handlers, which
    // ignore the errors a server without a window manager gives (JUCE sets them up only for
    // standalone applications).
    juce::JUCEApplicationBase::createInstance = &noApplication;

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
