#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#if defined (__SANITIZE_ADDRESS__) && JUCE_LINUX
 #include <dlfcn.h>
#endif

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

   #if defined (__SANITIZE_ADDRESS__) && JUCE_LINUX
    // JUCE loads Xlib with dlopen and closes it again before the leak check at exit; kept loaded,
    // what Xlib keeps until exit is attributed to it and its suppression applies.
    for (auto* library : { "libX11.so.6", "libxcb.so.1" })
        dlopen (library, RTLD_NOW | RTLD_NODELETE);
   #endif

    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
