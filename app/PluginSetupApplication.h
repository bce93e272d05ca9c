#pragma once

#include "app/AlertWindowDialogs.h"
#include "app/ApplicationPlatform.h"
#include "appearance/MyLookAndFeel.h"

class MainContentComponent;

/** The application object: installs the look and feel, opens the one window whose content
    is the setup wizard, and turns every request to quit into an orderly end. */
class PluginSetupApplication : public juce::JUCEApplication
{
public:
    PluginSetupApplication();
    ~PluginSetupApplication() override;

    const juce::String getApplicationName() override       { return JUCE_APPLICATION_NAME_STRING; }
    const juce::String getApplicationVersion() override    { return JUCE_APPLICATION_VERSION_STRING; }
    bool moreThanOneInstanceAllowed() override             { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;

    class MainWindow : public juce::DocumentWindow
    {
    public:
        MainWindow (const juce::String& name, juce::Component* content);
        ~MainWindow() override;

        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    MainContentComponent* getWizard() const;

    /** True once the window is shown and while the wizard is not working through a phase. */
    bool isIdle() const;

    // Installed before the window exists and removed after it is gone: every box of the run,
    // and every quit, however it is asked for.
    AlertWindowDialogs dialogs;
    Dialogs::ScopedOverride dialogsInstalled { dialogs };
    ApplicationPlatform platform { [this] { return isIdle(); } };
    Platform::ScopedOverride platformInstalled { platform };
    bool started = false;
    MyLookAndFeel lookAndFeel;
    std::unique_ptr<MainWindow> mainWindow;

   #if JUCE_WINDOWS
    std::unique_ptr<juce::Timer> repaintFlusher;
   #endif
};
