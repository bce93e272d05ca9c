/*
 * Checks the wizard as a screen reader meets it, through JUCE's accessibility handlers and not
 * through pixels. ShownWizard puts a wizard on the desktop; a test brings it to a page, usually
 * with agree(), and then searches the tree below top() by title or by component. What the handlers
 * report (role, title, description, value) is compared with the state of the components, and
 * actions invoked on the handlers must change that state when the wizard is idle and leave it
 * alone while it is busy.
 */
#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "support/ScreenReaderView.h"

using namespace screen_reader;

namespace
{
    /** The wizard on the desktop, where JUCE gives its components accessibility handlers. */
    struct ShownWizard
    {
        // w is bound to what t.create() returns, so t has to be constructed first. Members are
        // initialised in the order of their declaration, which is why t stands before w below.
        explicit ShownWizard (bool is64Bit = true, const ZipBuilder& zip = makeProductZip())
            : t (zip, is64Bit), w (t.create())
        {
            w.wizard.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
            w.wizard.setVisible (true);
        }

        juce::AccessibilityHandler* top()   { return w.wizard.getAccessibilityHandler(); }

        TestWizard t;
        MainContentComponent::TestAccess& w;
    };

    /** Product Oskel with a licence long enough to need a scroll bar. */
    ZipBuilder productWithLongLicence()
    {
        auto zip = makeProductZip (false);
        zip.addFolder ("metaData");
        zip.addFile ("metaData/productName.txt", juce::String ("Oskel"));
        // The full name differs from the product name so that a test can tell which one is shown:
        // the header reads "Oskel Reverb Demo 1.0.3", made of FullName, productNameAdd and
        // version.
        zip.addFile ("metaData/FullName.txt", juce::String ("Oskel Reverb"));
        zip.addFile ("metaData/productNameAdd.txt", juce::String ("Demo"));
        zip.addFile ("metaData/version.txt", juce::String ("1.0.3"));
        zip.addFile ("metaData/license.txt", juce::String::repeatedString ("Every line of the licence agreement.\n", 200));
        zip.addFile ("metaData/logo.svg", juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"));
        return zip;
    }

    // Compares handlers by address: c counts as reachable when the handler speakerFor gives for it
    // is among those that reachable collects from top.
    bool isReachable (juce::AccessibilityHandler* top, juce::Component& c)
    {
        const auto tree = reachable (top);
        return std::find (tree.begin(), tree.end(), speakerFor (c)) != tree.end();
    }
}

TEST (ScreenReader, EveryControlOfEveryPageHasARoleAndItsOwnTitle)
{
    // One state of the wizard to check. reach brings a freshly shown wizard into that state, and
    // roots then names the components whose subtrees are checked.
    struct Page
    {
        const char* name;
        bool is64Bit;
        bool longLicence;
        std::function<void (ShownWizard&)> reach;
        std::function<std::vector<juce::Component*> (ShownWizard&)> roots;
    };

    // Only the licence page is the root here, since the controls beneath it are meant to be out of
    // reach until the user agrees.
    const auto licencePage = [] (ShownWizard& s) { return std::vector<juce::Component*> { s.w.licenseScreen.get() }; };
    const auto wholeWizard = [] (ShownWizard& s) { return std::vector<juce::Component*> { &s.w.wizard }; };
    const auto agree = [] (ShownWizard& s) { s.t.agree(); };

    const Page pages[] =
    {
        { "licence page", true, false, [] (ShownWizard&) {}, licencePage },
        { "licence page with a scroll bar", true, true, [] (ShownWizard&) {}, licencePage },
        { "tiles on a 64-bit system", true, false, agree, wholeWizard },
        { "tiles on a 32-bit system (64-bit rows not enabled)", false, false, agree, wholeWizard },
        { "tiles with the settings cover gone and an earlier installation",
          true, false, [] (ShownWizard& s)
          {
              // The installed file and its stored location have to exist before agree(), because
              // the rows are prepared during that call.
              const auto folder = s.t.platform.programFiles.getChildFile ("VSTPlugins").getChildFile ("Wendral");
              // A failed ASSERT in here leaves only this lambda; the test itself goes on with the
              // page.
              ASSERT_TRUE (folder.getChildFile ("Oskel.dll").create().wasOk());
              s.w.properties.setValue ("InstallLocation_Oskel_VST_32", folder.getFullPathName());
              s.t.agree();
              // With the cover hidden, the settings beneath it take part in the check as well.
              s.t.row ("ContentLibrary")->getHideSettings().setVisible (false);
          }, wholeWizard },
        { "progress over the tiles", true, false, [] (ShownWizard& s)
          {
              s.t.agree();
              s.w.wizard.appendLog ("Creating folder");
              // Any value below 1.0 keeps the progress display visible; at 1.0 it would hide and
              // the page would be plain tiles again.
              s.w.progressComponent.setProgress (0.4f);
          }, wholeWizard },
    };

    for (auto& page : pages)
    {
        SCOPED_TRACE (page.name);
        // Each page gets a wizard of its own, so no state is carried over from the page before.
        ShownWizard s (page.is64Bit, page.longLicence ? productWithLongLicence() : makeProductZip());
        ASSERT_TRUE (s.t.pumpUntil ([&] { return s.w.wizard.isShowing(); }));
        page.reach (s);

        // The roots are asked for only after reach has run, so they describe the page as it now
        // stands. Each fault is printed on its own line, under the page name given by the trace.
        const auto faults = faultsOfPage (s.top(), page.roots (s));
        EXPECT_TRUE (faults.isEmpty()) << faults.joinIntoString ("\n");

        // The check has something to check: a page offers at least two controls.
        std::vector<juce::Component*> controls;

        for (auto* root : page.roots (s))
            for (auto* c : interactiveComponents (*root))
                controls.push_back (c);

        EXPECT_GE (controls.size(), 3u);
    }
}

TEST (ScreenReader, WhatLiesUnderTheLicencePageIsOutOfReachUntilTheUserAgrees)
{
    ShownWizard s;
    auto& w = s.w;
    // The title and the searches below all go through this handler, so the test stops here if
    // there is none.
    ASSERT_NE (s.top(), nullptr);

    EXPECT_EQ (s.top()->getTitle(), "Please read the licence agreement");
    EXPECT_TRUE (isReachable (s.top(), w.licenseScreen->agreeButton));
    EXPECT_TRUE (isReachable (s.top(), w.licenseScreen->licenseEditor));
    EXPECT_FALSE (isReachable (s.top(), w.installButton)) << "\"Install Now!\" could be pressed before the licence is accepted";
    EXPECT_FALSE (isReachable (s.top(), w.cancelButton));

    // The rows already exist behind the licence page, so each toggle has to be kept out of the
    // tree, not just the two main buttons.
    for (auto* row : w.targets)
        EXPECT_FALSE (isReachable (s.top(), row->getInstallToggle())) << row->getSettingsKeyName();

    s.t.agree();

    // The same wizard is asked again: agreeing swaps the title and turns reachability round, with
    // the licence button out and the main buttons in.
    EXPECT_EQ (s.top()->getTitle(), "Choose what to install");
    EXPECT_FALSE (isReachable (s.top(), w.licenseScreen->agreeButton));
    EXPECT_TRUE (isReachable (s.top(), w.installButton));
    EXPECT_TRUE (isReachable (s.top(), w.cancelButton));
    EXPECT_TRUE (isReachable (s.top(), w.uninstallButton));
}

TEST (ScreenReader, NamesOfTheControls)
{
    // A 32-bit system shows both kinds of row at once: the 32-bit ones as usual and the 64-bit
    // ones marked "(not enabled)", a suffix that the titles of their other controls take over.
    ShownWizard s (false);
    s.t.agree();
    auto* top = s.top();

    struct Expected { const char* title; juce::AccessibilityRole role; };

    const Expected expected[] =
    {
        { "Oskel Demo 1.0.3",                                   juce::AccessibilityRole::staticText },
        { "Install Now!",                                       juce::AccessibilityRole::button },
        { "Cancel",                                             juce::AccessibilityRole::button },
        { "Uninstall",                                          juce::AccessibilityRole::button },
        { "VST3 32bit",                                         juce::AccessibilityRole::toggleButton },
        { "Destination folder for VST3 32bit",                  juce::AccessibilityRole::comboBox },
        { "Choose the folder for VST3 32bit",                   juce::AccessibilityRole::button },
        { "VST3 64bit (not enabled)",                           juce::AccessibilityRole::toggleButton },
        { "Destination folder for VST3 64bit (not enabled)",    juce::AccessibilityRole::comboBox },
        { "Oskel Content Library",                              juce::AccessibilityRole::toggleButton },
        { "Change the folder for Oskel Content Library",        juce::AccessibilityRole::button },
    };

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.title);
        auto* h = findByTitle (top, e.title);
        // The role is read through this pointer, so a missing title has to end the test here.
        ASSERT_NE (h, nullptr);
        EXPECT_EQ (h->getRole(), e.role);
    }

    // The folder field reads out the folder; a row that is not enabled says so.
    auto& vst3 = *s.t.row ("VST3_32");
    auto* field = findByTitle (top, "Destination folder for VST3 32bit");
    ASSERT_NE (field->getValueInterface(), nullptr);
    EXPECT_EQ (field->getValueInterface()->getCurrentValueAsString(), vst3.getDestinationFolder().getFullPathName());
    EXPECT_FALSE (findByTitle (top, "VST3 64bit (not enabled)")->getComponent().isEnabled());

    // The warning is given as the description, apart from the title, so the button keeps a short
    // name.
    EXPECT_EQ (findByTitle (top, "Change the folder for Oskel Content Library")->getDescription(),
               "It's not recommended to change the default installation folder.");

    // The licence and the setup log are named too.
    EXPECT_EQ (s.w.licenseScreen->licenseEditor.getTitle(), "Licence agreement");
    EXPECT_EQ (s.w.logEditor.getTitle(), "Setup Log");
}

// Runs through every row of the 64-bit wizard, comparing what its handlers say with the row's own
// state before and after each change.
TEST (ScreenReader, TickingAndFinishingATileChangeWhatItReports)
{
    ShownWizard s;
    s.t.agree();
    auto* top = s.top();

    for (auto* row : s.w.targets)
    {
        const auto name = row->getInstallToggle().getButtonText();
        SCOPED_TRACE (name);

        auto* toggle = findByTitle (top, name);
        ASSERT_NE (toggle, nullptr);
        // Makes sure that the search by title found this row's own toggle and not another control
        // with the same text.
        ASSERT_EQ (&toggle->getComponent(), &row->getInstallToggle());
        auto* tile = row->getAccessibilityHandler();
        ASSERT_NE (tile, nullptr);
        EXPECT_EQ (tile->getTitle(), "Target: " + name);

        // Ticking, through the screen reader's own action.
        const bool wasTicked = row->isTargetEnabled();
        EXPECT_EQ (toggle->getCurrentState().isChecked(), wasTicked);
        ASSERT_TRUE (toggle->getActions().invoke (juce::AccessibilityActionType::toggle));
        EXPECT_EQ (row->isTargetEnabled(), ! wasTicked);
        EXPECT_EQ (toggle->getCurrentState().isChecked(), ! wasTicked);
        EXPECT_EQ (toggle->getValueInterface()->getCurrentValueAsString(), wasTicked ? "Off" : "On");

        // Finishing.
        EXPECT_EQ (tile->getDescription(), "");
        EXPECT_EQ (toggle->getDescription(), "");
        row->markFinished();
        EXPECT_EQ (tile->getDescription(), "finished");
        EXPECT_EQ (toggle->getDescription(), "finished");
    }
}

// Follows one progress display from hidden through two values to hidden again. The same handler is
// kept throughout, so the later checks also show that it reports the current state and not a copy
// from its creation.
TEST (ScreenReader, ProgressIsAProgressBarWithItsValueAndStatusLine)
{
    ShownWizard s;
    s.t.agree();
    auto& progress = s.w.progressComponent;

    EXPECT_FALSE (isReachable (s.top(), progress)) << "a hidden progress display is read out";

    // appendLog supplies the status line that becomes the description, while setProgress supplies
    // the value and makes the display visible.
    s.w.wizard.appendLog ("Creating: /some/folder");
    progress.setProgress (0.25f);

    auto* h = progress.getAccessibilityHandler();
    ASSERT_NE (h, nullptr);
    EXPECT_TRUE (isReachable (s.top(), progress));
    EXPECT_EQ (h->getRole(), juce::AccessibilityRole::progressBar);
    EXPECT_EQ (h->getTitle(), "Progress");
    EXPECT_EQ (h->getDescription(), "Creating: /some/folder");
    ASSERT_NE (h->getValueInterface(), nullptr);
    // 0.25 and 0.75 are exact in binary, so the float passed to setProgress equals the double
    // compared here. A value such as 0.4 would differ after the conversion.
    EXPECT_DOUBLE_EQ (h->getValueInterface()->getCurrentValue(), 0.25);
    EXPECT_TRUE (h->getValueInterface()->isReadOnly());

    progress.setProgress (0.75f);
    s.w.wizard.appendLog ("Removing: /some/file");
    EXPECT_DOUBLE_EQ (h->getValueInterface()->getCurrentValue(), 0.75);
    EXPECT_EQ (h->getDescription(), "Removing: /some/file");

    // Reaching 1.0 hides the display, which also takes it out of the screen reader's reach.
    progress.setProgress (1.0f);
    EXPECT_FALSE (isReachable (s.top(), progress));
}

TEST (ScreenReader, TheHeaderIsOneTextOfProductEditionAndVersion)
{
    ShownWizard s (true, productWithLongLicence());
    auto* h = findByTitle (s.top(), "Oskel Reverb Demo 1.0.3");
    ASSERT_NE (h, nullptr);
    EXPECT_EQ (h->getRole(), juce::AccessibilityRole::staticText);

    // It takes no clicks: the Ctrl+Alt click on the header still reaches the wizard.
    EXPECT_EQ (s.w.wizard.getComponentAt (juce::Point<int> (20, 20)), &s.w.wizard);
}

// The attempts are made from inside the summary box: buttonClicked opens it, and the scripted
// dialog calls onShow while the wizard is busy. After the box has been answered the same kinds of
// action are repeated on the idle wizard, to show that they were held back by the busy state and
// do work otherwise.
TEST (ScreenReader, NothingAScreenReaderPressesChangesTheRowsWhileTheWizardIsBusy)
{
    ShownWizard s;
    s.t.agree();
    auto& library = *s.t.row ("ContentLibrary");
    auto& vst3 = *s.t.row ("VST3_64");
    const auto folderBefore = vst3.getDestinationFolder();
    auto* top = s.top();

    // Whatever opens a window of its own (a folder chooser) is closed again and counted.
    struct WindowCloser : juce::Timer
    {
        WindowCloser()                  { startTimer (20); }
        ~WindowCloser() override        { stopTimer(); }

        void timerCallback() override
        {
            if (auto* modal = juce::Component::getCurrentlyModalComponent())
            {
                ++opened;
                modal->exitModalState (0);
            }
        }

        int opened = 0;
    } closer;

    // Set at the very end of the callback. A failed ASSERT inside the lambda only returns from it,
    // so this flag is how the test learns that every attempt was made.
    bool acted = false;

    s.t.dialogs.onShow = [&] (const ScriptedDialogs::Shown& shown)
    {
        if (shown.title != "Please confirm the installation settings:")
            return;

        // The summary is up: the wizard is busy and the rows take no clicks.
        ASSERT_TRUE (s.w.wizard.isBusy());

        // Looked at after every single action: a toggle flipped by two of them would look untouched.
        const auto expectUnchanged = [&] (const juce::String& what)
        {
            EXPECT_TRUE (vst3.isTargetEnabled()) << what;
            EXPECT_EQ (vst3.getDestinationFolder(), folderBefore) << what;
            EXPECT_TRUE (library.getHideSettings().isVisible()) << what;
        };

        for (auto* title : { "VST3 64bit", "Change the folder for Oskel Content Library",
                             "Choose the folder for VST3 64bit", "Destination folder for VST3 64bit" })
        {
            SCOPED_TRACE (title);
            auto* h = findByTitle (top, title);
            ASSERT_NE (h, nullptr);

            // Both actions are tried on each element whether it offers them or not; invoke simply
            // returns false for one that has no handler, so its result is not checked.
            for (auto action : { juce::AccessibilityActionType::press, juce::AccessibilityActionType::toggle })
            {
                h->getActions().invoke (action);
                expectUnchanged (action == juce::AccessibilityActionType::press ? "press" : "toggle");
            }

            // A screen reader may also set a value where an element offers one.
            if (auto* value = h->getValueInterface())
            {
                // Several spellings are tried because the text an element would accept is not
                // known here; none may untick the row or alter the folder.
                for (auto* text : { "Off", "On", "false" })
                {
                    value->setValueAsString (text);
                    expectUnchanged (juce::String ("value ") + text);
                }

                value->setValueAsString (s.t.platform.root.getChildFile ("Elsewhere").getFullPathName());
                expectUnchanged ("value: a folder");
            }
        }

        // The condition is never true, so this runs the message loop for the full 300 ms. A window
        // opened with a delay would appear in that time and be counted by the closer.
        TestWizard::pumpUntil ([] { return false; }, 300);
        acted = true;
    };

    // The answer is queued before the click, as the box takes it while buttonClicked is still
    // running. No second box follows an answer of 0.
    s.t.dialogs.answer ({ 0 });
    s.w.buttonClicked (&s.w.installButton);

    ASSERT_TRUE (acted);
    // Checked once more with the summary closed, in case an action was only put off until then.
    EXPECT_TRUE (vst3.isTargetEnabled());
    EXPECT_EQ (vst3.getDestinationFolder(), folderBefore);
    EXPECT_TRUE (library.getHideSettings().isVisible());
    EXPECT_EQ (closer.opened, 0) << "a folder chooser opened during the summary";
    EXPECT_EQ (s.t.dialogs.titles().joinIntoString ("|"), "Please confirm the installation settings:");

    // Idle again, the same actions act: "..." opens the folder chooser once, which the closer sees
    // (where the chooser is not JUCE's own window, the check above could not have seen it either).
    findByTitle (top, "Choose the folder for VST3 64bit")->getActions().invoke (juce::AccessibilityActionType::press);
    // The window may appear some time after the press, hence the wait of up to five seconds for
    // the closer to count it.
    EXPECT_TRUE (TestWizard::pumpUntil ([&] { return closer.opened > 0; }, 5000));
    EXPECT_EQ (closer.opened, 1);

    // The folder field and the toggle are read-only values: only their own actions change them.
    for (auto* title : { "VST3 64bit", "Destination folder for VST3 64bit" })
    {
        if (auto* value = findByTitle (top, title)->getValueInterface())
        {
            EXPECT_TRUE (value->isReadOnly()) << title;
        }
    }

    // VST3 64bit was still ticked after the summary, so a single toggle has to leave it unticked.
    findByTitle (top, "VST3 64bit")->getActions().invoke (juce::AccessibilityActionType::toggle);
    EXPECT_FALSE (vst3.isTargetEnabled());
    findByTitle (top, "Change the folder for Oskel Content Library")->getActions().invoke (juce::AccessibilityActionType::press);
    EXPECT_FALSE (library.getHideSettings().isVisible());
    // Ends any animation still running, with its components at their final positions, before the
    // wizard is destroyed.
    s.w.animator.cancelAllAnimations (true);
}
