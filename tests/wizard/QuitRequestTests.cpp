// A request to end the run through the main "Cancel" is never lost: carried out at once on an
// idle page, and as soon as the running phase allows otherwise, without cutting a pass short.
// (The title bar's close button and the session's end come through the application:
// tests/app/TitleBarQuitTests.cpp.)

#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "support/AskWhen.h"

namespace
{
    struct QuitRequestTest : public ::testing::Test
    {
        QuitRequestTest()
        {
            t.create();
            window.setContentNonOwned (t.wizard.get(), true);
            window.setVisible (true);
            folder = t.platform.programFiles.getChildFile ("Plugins");
        }

        ~QuitRequestTest() override
        {
            window.clearContentComponent();
        }

        /** A click on the main "Cancel". */
        void askToQuit()
        {
            t.inside->buttonClicked (&t.inside->cancelButton);
        }

        void agreeAndSelect()
        {
            t.agree();
            t.selectOnly ({ "VST_32", "VST3_64", "ContentLibrary" }, folder);
            t.dialogs.shown.clear();
        }

        TestWizard t { makeProductZip() };
        juce::DocumentWindow window { "PluginSetup", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true };
        juce::File folder;
    };
}

TEST_F (QuitRequestTest, OnTheLicencePageItEndsAtOnce)
{
    askToQuit();
    EXPECT_EQ (t.platform.quitRequests, 1);
    EXPECT_EQ (t.platform.returnValue, 0);

    // "I Agree" after it starts nothing.
    t.inside->licenseScreen->agreeButton.triggerClick();
    TestWizard::pumpUntil ([] { return false; }, 300);
    EXPECT_FALSE (t.inside->uninstallButton.isVisible());
}

TEST_F (QuitRequestTest, DuringThePreparationItEndsWhenThePreparationIsOver)
{
    int quitsWhenAsked = -1;
    AskWhen ask ([&] { return t.wizard->isBusy(); },
                 [&] { askToQuit(); quitsWhenAsked = t.platform.quitRequests; });

    t.agree();

    ASSERT_TRUE (ask.hasAsked());
    EXPECT_EQ (quitsWhenAsked, 0);                                    // kept while the rows were prepared
    EXPECT_EQ (t.platform.quitRequests, 1);                           // carried out at the end
    EXPECT_EQ (t.row ("VST_32")->getInstallToggle().getButtonText(), "VST 32bit");
    EXPECT_EQ (t.platform.returnValue, 0);

    // Nothing the user clicks afterwards starts a phase.
    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);
    EXPECT_TRUE (t.dialogs.shown.empty());
}

TEST_F (QuitRequestTest, WhileTheSummaryIsOpenItWinsOverTheAnswer)
{
    agreeAndSelect();

    int quitsWhileOpen = -1;
    t.dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { askToQuit(); quitsWhileOpen = t.platform.quitRequests; };
    t.dialogs.answer ({ 1 });                                         // "Install Now!"
    t.inside->buttonClicked (&t.inside->installButton);

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:" }));
    EXPECT_EQ (quitsWhileOpen, 0);
    EXPECT_EQ (t.platform.quitRequests, 1);
    EXPECT_FALSE (folder.exists());                                   // no pass started
}

TEST_F (QuitRequestTest, DuringThePassItEndsAfterTheLastStepAndItsBox)
{
    agreeAndSelect();

    int quitsWhenAsked = -1, quitsAtTheEndBox = -1;
    AskWhen ask ([&] { return t.wizard->isBusy() && t.dialogs.shown.size() == 1; },     // the summary answered
                 [&] { askToQuit(); quitsWhenAsked = t.platform.quitRequests; });

    t.dialogs.onShow = [&] (const ScriptedDialogs::Shown& box)
    {
        if (box.title == "Installation has finished!")
            quitsAtTheEndBox = t.platform.quitRequests;
    };

    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);

    ASSERT_TRUE (ask.hasAsked());
    EXPECT_EQ (quitsWhenAsked, 0);
    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
    EXPECT_EQ (quitsAtTheEndBox, 0);                                   // the end box waits for its button
    EXPECT_EQ (t.platform.quitRequests, 1);
    EXPECT_EQ (t.platform.returnValue, 0);

    // Every step of the pass ran.
    EXPECT_TRUE (folder.getChildFile ("Oskel.dll").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Oskel.vst3").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Library.Oskel").getChildFile ("Room.oskel").existsAsFile());

    for (auto* key : { "VST_32", "VST3_64", "ContentLibrary" })
        EXPECT_EQ (t.row (key)->getStatusText(), "finished") << key;
}
