// The title bar's close button and the session's end reach the application first
// (systemRequestedQuit), which hands them to the wizard: on an idle page the quit comes at once;
// a phase at work keeps it until the phase allows.

#include <gtest/gtest.h>

#include "app/PluginSetupApplication.h"
#include "support/TestWizard.h"
#include "support/AskWhen.h"

namespace
{
    // The moment at which the close button is pressed. The value also decides how the test gets
    // its press in: directly, through an AskWhen condition, or from inside a scripted box.
    enum class Phase { licence, preparation, summary, pass };

    /** The real application with its window, on a temporary machine with scripted boxes (installed
        after the application's own, so they are the ones in use). */
    struct RunningApplication
    {
        // Runs after the members are built, so the test platform and the scripted boxes are
        // already in place when the application starts. If no main window turns up, window and
        // wizard stay null and inside stays empty; the test asserts on wizard before it touches
        // either.
        RunningApplication()
        {
            app.initialise ("--test");

            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* w = dynamic_cast<PluginSetupApplication::MainWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                    window = w;

            if (window != nullptr)
                wizard = dynamic_cast<MainContentComponent*> (window->getContentComponent());

            if (wizard != nullptr)
                inside.emplace (*wizard);
        }

        ~RunningApplication()
        {
            // The access object is built on the wizard, so it goes before the shutdown that takes
            // the window down.
            inside.reset();
            app.shutdown();
        }

        void agree()
        {
            inside->buttonClicked (&inside->licenseScreen->agreeButton);
            // Pumps messages until the uninstall button shows, which marks the end of the
            // preparation that agreeing starts.
            TestWizard::pumpUntil ([this] { return inside->uninstallButton.isVisible(); });
        }

        PluginSetupApplication app;
        TestPlatform platform;
        ScriptedDialogs dialogs;
        PluginSetupApplication::MainWindow* window = nullptr;
        MainContentComponent* wizard = nullptr;
        std::optional<MainContentComponent::TestAccess> inside;
    };

    class TitleBarClose : public ::testing::TestWithParam<Phase> {};
}

TEST_P (TitleBarClose, IsKeptUntilThePhaseAllows)
{
    RunningApplication a;
    ASSERT_NE (a.wizard, nullptr);
    const auto folder = a.platform.root.getChildFile ("Plugins");
    const auto phase = GetParam();
    // -1 means that the close button has not been pressed yet, so a press that never came cannot
    // pass for a press that caused no quit (0).
    int quitsWhenClosed = -1;

    // What the title bar's close button does.
    const auto close = [&] { a.window->closeButtonPressed(); quitsWhenClosed = a.platform.quitRequests; };

    if (phase == Phase::licence)
    {
        close();
        EXPECT_EQ (quitsWhenClosed, 1);
        return;
    }

    std::optional<AskWhen> ask;

    // Must be set up before agree(): the busy state comes and goes within that call, so a later
    // watcher would miss it.
    if (phase == Phase::preparation)
        ask.emplace ([&] { return a.wizard->isBusy(); }, close);

    a.agree();

    if (phase == Phase::preparation)
    {
        ASSERT_TRUE (ask->hasAsked());
        EXPECT_EQ (quitsWhenClosed, 0);
        EXPECT_EQ (a.platform.quitRequests, 1);
        return;
    }

    // One plug-in into a temporary folder; every other row unticked.
    for (auto* row : a.inside->targets)
    {
        row->getInstallToggle().setToggleState (row->getSettingsKeyName() == "VST_32", juce::dontSendNotification);
        row->getFolderChooser().setCurrentFile (folder, false, juce::dontSendNotification);
    }

    // The press comes while the confirmation is open. The test for a negative count limits it to
    // the first box, as a further box would otherwise press again and overwrite the result.
    if (phase == Phase::summary)
        a.dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { if (quitsWhenClosed < 0) close(); };
    else
        ask.emplace ([&] { return a.wizard->isBusy() && a.dialogs.shown.size() == 1; }, close);

    a.dialogs.answer ({ 1 });
    a.inside->buttonClicked (&a.inside->installButton);

    EXPECT_EQ (quitsWhenClosed, 0);
    EXPECT_EQ (a.platform.quitRequests, 1);

    if (phase == Phase::summary)
    {
        // The box gets the same answer, 1, as in the pass case, yet nothing is installed: the
        // waiting quit wins over the confirmation, and no second box follows.
        EXPECT_EQ (a.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:" }));
        EXPECT_FALSE (folder.exists());
    }
    else
    {
        ASSERT_TRUE (ask->hasAsked());
        EXPECT_EQ (a.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
        EXPECT_TRUE (folder.getChildFile ("Oskel.dll").existsAsFile());
    }
}

INSTANTIATE_TEST_SUITE_P (Phases, TitleBarClose,
                          ::testing::Values (Phase::licence, Phase::preparation, Phase::summary, Phase::pass),
                          [] (const auto& param)
                          {
                              // The names become part of the test names, so they must be unique
                              // and hold no spaces or punctuation.
                              switch (param.param)
                              {
                                  case Phase::licence:      return "LicencePage";
                                  case Phase::preparation:  return "Preparation";
                                  case Phase::summary:      return "SummaryOpen";
                                  case Phase::pass:         return "Pass";
                              }
                              return "";
                          });
