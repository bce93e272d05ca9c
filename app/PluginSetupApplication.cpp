#include "app/PluginSetupApplication.h"
#include "wizard/MainContentComponent.h"

#if JUCE_WINDOWS
namespace
{
    /** JUCE's Windows windows turn their pending repaints into paint messages on the display's
        vertical blank. Where no vertical-blank signal arrives (remote desktops, some virtual
        machines, Wine) a window would never repaint after its first paint, so this timer also
        flushes the pending repaints of every window, about as often as a slow display refreshes.
        Where the signal works it mostly finds nothing to do. */
    class PendingRepaintFlusher : public juce::Timer
    {
    public:
        PendingRepaintFlusher()             { startTimer (30); }
        ~PendingRepaintFlusher() override   { stopTimer(); }

    private:
        void timerCallback() override
        {
            // A paint can run messages that close a window, so the count is read every time.
            for (int i = 0; i < juce::ComponentPeer::getNumPeers(); ++i)
                if (auto* peer = juce::ComponentPeer::getPeer (i))
                    peer->performAnyPendingRepaintsNow();
        }
    };
}
#endif

//==============================================================================
PluginSetupApplication::PluginSetupApplication() = default;

PluginSetupApplication::~PluginSetupApplication()
{
    mainWindow = nullptr;
}

void PluginSetupApplication::initialise (const juce::String& commandLine)
{
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

   #if JUCE_WINDOWS
    // Running before the wizard starts up: start-up failures show message boxes too.
    repaintFlusher = std::make_unique<PendingRepaintFlusher>();
   #endif

    // The wizard's whole start-up runs inside its constructor, before the window is shown.
    auto window = std::make_unique<MainWindow> (getApplicationName(),
                                                new MainContentComponent (commandLine, &lookAndFeel));
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    window->toFront (true);
    mainWindow = std::move (window);

    // A quit asked for during the start-up (a missing metadata entry) is posted from here on.
    started = true;
}

void PluginSetupApplication::shutdown()
{
   #if JUCE_WINDOWS
    repaintFlusher = nullptr;
   #endif
    mainWindow = nullptr;
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void PluginSetupApplication::systemRequestedQuit()
{
    // The title bar's close button and the session's end: the wizard keeps the request and
    // carries it out once its current phase allows (a pass is never cut between two steps).
    if (auto* wizard = getWizard())
        wizard->requestQuit();
    else
        platform.quit();
}

MainContentComponent* PluginSetupApplication::getWizard() const
{
    return mainWindow != nullptr ? dynamic_cast<MainContentComponent*> (mainWindow->getContentComponent())
                                 : nullptr;
}

bool PluginSetupApplication::isIdle() const
{
    if (! started)
        return false;

    auto* wizard = getWizard();
    return wizard == nullptr || ! wizard->isBusy();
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
