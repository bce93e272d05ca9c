// Several installers may be open at once; only one at a time changes the disk. The machine-wide
// lock is taken for the preparation and for each pass, let go while the rows wait for the user,
// and a holder in another process is waited for with "Retry" or left with "Cancel".

#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "support/FaultyFileSystem.h"

#if JUCE_LINUX
 #include "support/OtherProcess.h"
 #include <sys/stat.h>

namespace
{
    // The platform and the scripted dialogs live as long as the fixture, while restart() replaces
    // the wizard. A test can therefore play several runs of the installer on one machine.
    struct InstallationLockTest : public ::testing::Test
    {
        InstallationLockTest()
        {
            restart();
            window.setVisible (true);
        }

        /** The installer started (again) on this machine, on its licence page. */
        void restart()
        {
            // The window does not own its content, so it lets go of the old wizard before create()
            // replaces it. The quit count and the recorded boxes outlast a wizard and are reset by
            // hand, so that each round counts from zero.
            window.clearContentComponent();
            t.create();
            window.setContentNonOwned (t.wizard.get(), true);
            t.platform.quitRequests = 0;
            t.dialogs.shown.clear();
        }

        ~InstallationLockTest() override
        {
            // Detaches the wizard while both it and the window still exist, since t owns it.
            window.clearContentComponent();
        }

        /** The lock file as an installer makes it, free again afterwards. */
        juce::File makeLockFile()
        {
            // The hold lives in this local and is let go on return, while the file stays for other
            // processes to lock.
            auto attempt = t.platform.lockInstallation();
            EXPECT_NE (attempt.hold, nullptr) << attempt.problem;
            return dataFolder.getChildFile ("Installation.lock");
        }

        /** Whether another process could take the lock now. */
        char probe (const juce::File& lockFile)
        {
            // The answer is 'H' if the other process got the lock and 'B' if it was turned away.
            // That process ends with this function, so a successful probe does not keep the lock.
            OtherProcess other (OtherProcess::writeLock (lockFile));
            return other.answer();
        }

        const juce::StringArray lockButtons { "Retry", "Cancel" };
        TestWizard t { makeProductZip() };
        juce::DocumentWindow window { "PluginSetup", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true };
        // Initialised from t, so it has to be declared after it.
        juce::File dataFolder { t.platform.commonAppData.getChildFile ("Wendral/PluginSetup") };
    };
}

TEST_F (InstallationLockTest, PreparationWaitsForAnotherInstallerWithRetryOrCancel)
{
    // letGoAtBox is the index of the box during which the other installer finishes, with -1 for
    // never; boxes is the number of lock boxes expected in the round.
    struct Case { const char* name; std::vector<int> answers; int letGoAtBox; size_t boxes; bool prepared; };

    const Case cases[] =
    {
        { "Retry once the other has finished",   { 1 },    0,  1, true },
        { "Retry while it works, then Cancel",   { 1, 0 }, -1, 2, false },
        { "Cancel",                              { 0 },    -1, 1, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        restart();

        // What the other installer is in the middle of: a staging entry beside the library.
        const auto staging = t.platform.commonAppData.getChildFile ("Wendral/Oskel/.pluginsetup~Library.Oskel~12345678");
        ASSERT_TRUE (staging.create().wasOk());

        const auto lockFile = makeLockFile();
        OtherProcess other (OtherProcess::writeLock (lockFile));
        // Waits until the other process really holds the lock. Without this the wizard could get
        // there first and prepare without showing a box.
        ASSERT_EQ (other.answer(), 'H');

        for (const int answer : c.answers)
            t.dialogs.answer ({ answer });

        bool stagingKeptMeanwhile = true;
        t.dialogs.onShow = [&] (const ScriptedDialogs::Shown&)
        {
            stagingKeptMeanwhile = stagingKeptMeanwhile && staging.existsAsFile();

            // The box is already recorded when this runs, so size minus one is its index. In the
            // first case the first box gives 0, the lock is let go, and the answer "Retry" then
            // succeeds without a second box.
            if ((int) t.dialogs.shown.size() - 1 == c.letGoAtBox)
                other.letGo();
        };

        t.inside->licenseScreen->agreeButton.triggerClick();
        // The click is handled later by the message loop. Either outcome ends the wait: the rows
        // are prepared, or the wizard asks to quit.
        ASSERT_TRUE (TestWizard::pumpUntil ([&] { return t.inside->uninstallButton.isVisible() || t.platform.quitRequests > 0; }));
        // The callback refers to locals of this round and must not be called after they are gone.
        t.dialogs.onShow = nullptr;

        ASSERT_EQ (t.dialogs.shown.size(), c.boxes) << t.dialogs.titles().joinIntoString (", ");

        for (auto& box : t.dialogs.shown)
        {
            EXPECT_EQ (box.title, "Another installation is running!");
            EXPECT_EQ (box.buttons, lockButtons);
        }

        EXPECT_TRUE (stagingKeptMeanwhile) << "nothing is touched while the other installer works";
        EXPECT_EQ (t.inside->uninstallButton.isVisible(), c.prepared);
        EXPECT_EQ (t.platform.quitRequests, c.prepared ? 0 : 1);

        if (! c.prepared)
        {
            EXPECT_TRUE (staging.existsAsFile());
        }

        // In the cancelled rounds the other process still holds the lock, and the probe would see
        // that hold instead of one left behind by the wizard.
        other.letGo();
        EXPECT_EQ (probe (lockFile), 'H') << "let go once the preparation is over";
        staging.deleteFile();
    }
}

TEST_F (InstallationLockTest, PassWaitsForAnInstallerThatStartedWhileTheRowsWaited)
{
    for (const bool retry : { true, false })
    {
        SCOPED_TRACE (retry ? "Retry" : "Cancel");
        restart();
        t.agree();

        // The first round leaves an installed item in its folder. The second uses another one, so
        // that finding no item there proves that nothing was written.
        const auto folder = t.platform.programFiles.getChildFile (retry ? "Plugins" : "Other Plugins");
        t.selectOnly ({ "VST_32" }, folder);
        const auto lockFile = dataFolder.getChildFile ("Installation.lock");
        EXPECT_EQ (probe (lockFile), 'H') << "free while the rows wait for the user";

        // Another installer starts its pass while this one's summary is open.
        std::optional<OtherProcess> other;
        t.dialogs.shown.clear();
        // The first answer confirms the summary and the second goes to the lock box.
        t.dialogs.answer ({ 1, retry ? 1 : 0 });
        t.dialogs.onShow = [&] (const ScriptedDialogs::Shown& box)
        {
            if (box.title == "Please confirm the installation settings:")
            {
                other.emplace (OtherProcess::writeLock (lockFile));
                EXPECT_EQ (other->answer(), 'H');
            }
            else if (box.title == "Another installation is running!" && retry)
                other->letGo();
        };

        FaultyFileSystem fs;
        juce::String heldAtEveryChange;
        // Probes the lock before each change to the disk and appends one letter for it, so three
        // changes under the lock give "BBB".
        fs.beforeChange = [&] (const juce::String&) { heldAtEveryChange << probe (lockFile); };

        t.inside->buttonClicked (&t.inside->installButton);
        t.dialogs.onShow = nullptr;

        const auto item = folder.getChildFile ("Oskel.dll");

        if (retry)
        {
            EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:",
                                                                "Another installation is running!",
                                                                "Installation has finished!" }));
            EXPECT_TRUE (item.existsAsFile());
            // Without this check the next one would also pass for a run that changed nothing. The
            // other installer has let go by then, so each 'B' comes from the wizard's own hold.
            EXPECT_FALSE (heldAtEveryChange.isEmpty());
            EXPECT_EQ (heldAtEveryChange.removeCharacters ("B"), "") << "held while the pass changes the disk";
        }
        else
        {
            EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:",
                                                                "Another installation is running!" }));
            EXPECT_FALSE (item.exists());
            EXPECT_TRUE (heldAtEveryChange.isEmpty()) << "nothing changed";
            EXPECT_EQ (t.platform.quitRequests, 0) << "back to the rows";
            EXPECT_TRUE (t.inside->installButton.isEnabled());
            EXPECT_FALSE (t.wizard->isBusy());
        }

        // In the Cancel round the other process holds the lock up to here. Ending it frees the
        // lock for the last probe.
        other.reset();
        EXPECT_EQ (probe (lockFile), 'H') << "let go once the pass is over";
    }
}

TEST_F (InstallationLockTest, LockThatCannotBeMadeHasItsOwnBoxAndNothingIsPrepared)
{
    // A folder for the lock that others can change: whoever can, could hold a lock file of their own.
    ASSERT_TRUE (dataFolder.createDirectory().wasOk());
    ASSERT_EQ (::chmod (dataFolder.getFullPathName().toRawUTF8(), 0777), 0);

    t.inside->licenseScreen->agreeButton.triggerClick();
    // The wizard quits by itself after the box. The lock is refused because of the folder's
    // permissions, before a lock file is made.
    ASSERT_TRUE (TestWizard::pumpUntil ([&] { return t.platform.quitRequests > 0; }));

    ASSERT_EQ (t.dialogs.titles(), juce::StringArray { "The installation cannot be locked!" });
    EXPECT_TRUE (t.dialogs.shown[0].message.contains (dataFolder.getFullPathName()));
    EXPECT_TRUE (t.inside->progressComponent.statusLine.startsWith ("Installation lock: ")) << "and the log says why";
    EXPECT_FALSE (t.inside->uninstallButton.isVisible());
    EXPECT_FALSE (dataFolder.getChildFile ("Installation.lock").exists());
}
#endif
