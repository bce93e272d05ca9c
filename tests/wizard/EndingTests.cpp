// Once the run is ending (a failure asked the application to end, or the user asked to quit),
// nothing the user does starts anything, and no box opens whose answer would not count.
// Clicks go through the window's peer, the way the mouse's do.

#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "support/AskWhen.h"

namespace
{
    /** The wizard in a real window on the desktop. */
    struct WindowedWizard
    {
        template <typename Zip>
        explicit WindowedWizard (const Zip& zip)
            : t (zip)
        {
            t.create();
            window.setContentNonOwned (t.wizard.get(), true);
            window.setVisible (true);
            TestWizard::pumpUntil ([this] { return t.wizard->isShowing(); });
        }

        ~WindowedWizard()
        {
            window.clearContentComponent();
        }

        /** A mouse click at position (in the wizard's coordinates), with mods held, through the
            window's peer: the component under the mouse that takes clicks receives it. */
        void clickAt (juce::Point<int> position, juce::ModifierKeys mods = {})
        {
            auto* peer = window.getPeer();
            ASSERT_NE (peer, nullptr);
            const auto at = peer->globalToLocal (t.wizard->localPointToGlobal (position).toFloat());
            const auto time = juce::Time::currentTimeMillis();
            const auto source = juce::MouseInputSource::InputSourceType::mouse;

            // The mouse comes there first, then presses and releases; the keys held are read
            // from the state the window system reports, as its own events set it.
            juce::ModifierKeys::currentModifiers = mods;
            peer->handleMouseEvent (source, at, mods.withoutMouseButtons(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time - 20);
            peer->handleMouseEvent (source, at, mods.withFlags (juce::ModifierKeys::leftButtonModifier),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
            peer->handleMouseEvent (source, at, mods.withoutMouseButtons(),
                                    juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 20);
            juce::ModifierKeys::currentModifiers = {};
        }

        void clickOn (juce::Component& c)
        {
            clickAt (t.wizard->getLocalPoint (&c, c.getLocalBounds().getCentre()));
        }

        TestWizard t;
        juce::DocumentWindow window { "PluginSetup", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true };
    };

    /** A product whose "VST 32bit/" folder lacks its plug-in: the row exists, its payload does not. */
    ZipBuilder productWithoutVst2Plugin()
    {
        ZipBuilder zip;
        zip.addFolder ("metaData");
        zip.addFile ("metaData/productName.txt", juce::String ("Oskel"));
        zip.addFile ("metaData/productNameAdd.txt", juce::String ("Demo"));
        zip.addFile ("metaData/version.txt", juce::String ("1.0.3"));
        zip.addFile ("metaData/license.txt", juce::String ("Licence text"));
        zip.addFile ("metaData/logo.svg", juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"));
        zip.addFolder ("VST 32bit");
        zip.addFile ("VST 32bit/ReadMe.txt", juce::String ("no plug-in here"));
        zip.addFolder ("VST3 64bit");
        zip.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3 64-bit binary"));
        zip.addFolder ("AAX");
        zip.addFolder ("AAX/Oskel.aaxplugin");
        zip.addFile ("AAX/Oskel.aaxplugin/desktop.ini", juce::String ("desktop"));
        return zip;
    }

    enum class Press { mouse, screenReader, keyboard };

    /** "Install Now!" pressed the way a user can: a click, a screen reader's press, the Return key. */
    void pressInstall (WindowedWizard& ww, Press how)
    {
        auto& button = ww.t.inside->installButton;

        switch (how)
        {
            case Press::mouse:
                ww.clickOn (button);
                break;

            case Press::screenReader:
                if (auto* handler = button.getAccessibilityHandler())
                    handler->getActions().invoke (juce::AccessibilityActionType::press);
                break;

            case Press::keyboard:
                static_cast<juce::Component&> (button).keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
                break;
        }

        TestWizard::pumpUntil ([] { return false; }, 200);
    }

    class AfterInternalError : public ::testing::TestWithParam<Press> {};
}

TEST_P (AfterInternalError, InstallNowStartsNothing)
{
    WindowedWizard ww (productWithoutVst2Plugin());
    auto& t = ww.t;
    t.dialogs.answer ({ 1, 1, 1 });

    t.agree();
    ASSERT_EQ (t.dialogs.titles(), juce::StringArray ({ "Internal Error" }));
    ASSERT_EQ (t.platform.returnValue, 3000);
    ASSERT_TRUE (t.inside->installButton.isEnabled());

    pressInstall (ww, GetParam());

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Internal Error" }));   // no summary, no pass
    EXPECT_FALSE (t.wizard->isBusy());

    // The rows take no clicks either: the toggle keeps its tick.
    auto* row = t.row ("VST3_64");
    ASSERT_NE (row, nullptr);
    ww.clickOn (row->getInstallToggle());
    EXPECT_TRUE (row->getInstallToggle().getToggleState());
}

// The control: the same presses on a wizard whose preparation went well do open the summary, so
// that a press that reached nothing cannot pass the test above.
TEST_P (AfterInternalError, TheSamePressOnAHealthyWizardOpensTheSummary)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;

    t.agree();
    ASSERT_TRUE (t.dialogs.titles().isEmpty());
    ASSERT_TRUE (t.inside->installButton.isEnabled());

    pressInstall (ww, GetParam());      // the summary's answer: Cancel, as the script is empty

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:" }));
    EXPECT_FALSE (t.wizard->isBusy());
}

INSTANTIATE_TEST_SUITE_P (Presses, AfterInternalError,
                          ::testing::Values (Press::mouse, Press::screenReader, Press::keyboard),
                          [] (const auto& param)
                          {
                              return param.param == Press::mouse ? "Click"
                                   : param.param == Press::screenReader ? "ScreenReader" : "ReturnKey";
                          });

TEST (AfterStartUpFailure, IAgreeStartsNoPreparation)
{
    auto zip = makeProductZip (false);
    zip.addFile ("metaData/productName.txt", juce::String ("Oskel"));
    zip.addFile ("metaData/productNameAdd.txt", juce::String ("Demo"));
    zip.addFile ("metaData/license.txt", juce::String ("Licence text"));
    zip.addFile ("metaData/logo.svg", juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"));

    WindowedWizard ww (zip);
    auto& t = ww.t;
    ASSERT_EQ (t.dialogs.titles(), juce::StringArray ({ "Something went wrong" }));
    ASSERT_EQ (t.platform.returnValue, 2002);

    ww.clickOn (t.inside->licenseScreen->agreeButton);
    TestWizard::pumpUntil ([] { return false; }, 300);

    EXPECT_FALSE (t.inside->uninstallButton.isVisible());
    EXPECT_TRUE (t.row ("VST3_64")->getInstallToggle().getButtonText().isEmpty());   // no row prepared
    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Something went wrong" }));
}

//==============================================================================
namespace
{
    struct LogClickCase
    {
        const char* name;
        bool whileBusy;
        bool onRow;
        bool opensLog;
    };

    class CtrlAltClick : public ::testing::TestWithParam<LogClickCase> {};
}

TEST_P (CtrlAltClick, OpensTheLogOnlyFromThePageItself)
{
    const auto& c = GetParam();
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    const auto ctrlAlt = juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier);

    // On the first row, or in the gap between the two columns of rows.
    const auto where = [&]
    {
        return c.onRow ? t.inside->targets[0]->getBounds().getCentre()
                       : juce::Point<int> (t.wizard->getWidth() / 2, t.inside->targets[0]->getBounds().getCentreY());
    };

    if (c.whileBusy)
    {
        bool clicked = false;
        AskWhen ask ([&] { return t.wizard->isBusy(); }, [&] { ww.clickAt (where(), ctrlAlt); clicked = true; });
        t.agree();
        ASSERT_TRUE (clicked);
    }
    else
    {
        t.agree();
        ww.clickAt (where(), ctrlAlt);
    }

    EXPECT_EQ (t.inside->logWindow.isVisible(), c.opensLog);
}

INSTANTIATE_TEST_SUITE_P (Clicks, CtrlAltClick, ::testing::Values (
    //             name               busy   on a row  opens the log
    LogClickCase { "IdleOnRow",       false, true,     false },
    LogClickCase { "IdleOnPage",      false, false,    true  },
    LogClickCase { "BusyOnRow",       true,  true,     false },
    LogClickCase { "BusyOnPage",      true,  false,    true  }),
    [] (const auto& param) { return std::string (param.param.name); });

//==============================================================================
namespace
{
    class QuitWhileThePlanIsBuilt : public ::testing::TestWithParam<bool> {};
}

TEST_P (QuitWhileThePlanIsBuilt, OpensNoConfirmationBox)
{
    const bool install = GetParam();
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;

    // Something installed, so that "Uninstall" is offered.
    const auto folder = t.platform.programFiles.getChildFile ("VSTPlugins").getChildFile ("Wendral");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Oskel.dll").replaceWithText ("old"));
    t.agree();
    ASSERT_TRUE (t.inside->uninstallButton.isEnabled());

    // The title bar's close button while the plan's progress shows.
    AskWhen ask ([&] { return t.wizard->isBusy() && t.inside->progressComponent.isVisible(); },
                 [&] { t.wizard->requestQuit(); });
    t.dialogs.answer ({ 1 });
    ww.clickOn (install ? t.inside->installButton : t.inside->uninstallButton);
    TestWizard::pumpUntil ([&] { return ask.hasAsked() && ! t.wizard->isBusy(); });

    ASSERT_TRUE (ask.hasAsked());
    EXPECT_TRUE (t.dialogs.shown.empty()) << t.dialogs.titles().joinIntoString (", ");
    EXPECT_EQ (t.platform.quitRequests, 1);
    EXPECT_EQ (folder.getChildFile ("Oskel.dll").loadFileAsString(), "old");
}

INSTANTIATE_TEST_SUITE_P (Passes, QuitWhileThePlanIsBuilt, ::testing::Bool(),
                          [] (const auto& param) { return param.param ? "Install" : "Uninstall"; });
