#include "app/PluginSetupApplication.h"
#include "wizard/MainContentComponent.h"

PluginSetupApplication::PluginSetupApplication() = default;

PluginSetupApplication::~PluginSetupApplication()
{
    mainWindow = nullptr;
}

void PluginSetupApplication::initialise (const juce::String& commandLine)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // The wizard's whole start-up runs inside its constructor, before the window is shown.
    auto window = std::make_unique<MainWindow> (getApplicationName(),
                                                new MainContentComponent (commandLine, &lookAndFeel));
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->toFront (true);
    mainWindow = std::move (window);
}

void PluginSetupApplication::shutdown()
{
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void PluginSetupApplication::systemRequestedQuit()
{
    // While a pass writes or removes files the window stays: the pass ends the run itself,
    // and quitting in the middle would cut it short between two steps.
    if (mainWindow != nullptr)
        if (auto* wizard = dynamic_cast<MainContentComponent*> (mainWindow->getContentComponent()))
            if (wizard->isBusy())
                return;

    quit();
}

//==============================================================================
PluginSetupApplication::MainWindow::MainWindow (const juce::String& name, juce::Component* content)
    : juce::DocumentWindow (name, juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (content, true);
}

PluginSetupApplication::MainWindow::~MainWindow() = default;

void PluginSetupApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
