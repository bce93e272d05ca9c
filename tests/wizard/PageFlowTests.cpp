/*
 * Drives the wizard from the licence page to its end box through the real buttons, then checks the
 * boxes, the disk, the row texts, the settings and the quit requests. Agreeing prepares the rows,
 * so a test picks rows and folders after it and queues its dialog answers before the click,
 * because buttonClicked() returns only when the pass is over. The simulated platform outlives a
 * single wizard: what one run installs, remembers or leaves behind is found by the next run in the
 * same test. Several tests depend on this to play an update, an uninstallation or the recovery
 * from a killed run.
 */
#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "engine/EngineTestSupport.h"
#include "support/StagingJournalSupport.h"

namespace
{
    /** The wizard in a real window on the desktop. */
    struct WindowedWizard
    {
        // A template because the tests pass either a zip builder or the bytes of a finished
        // archive, the latter to damage them first.
        template <typename Zip>
        explicit WindowedWizard (const Zip& zip, bool is64Bit = true)
            : t (zip, is64Bit)
        {
            t.create();
            // t keeps the ownership of the wizard; the window only shows it.
            window.setContentNonOwned (t.wizard.get(), true);
            window.setVisible (true);
        }

        ~WindowedWizard()
        {
            // Detaches the content before the members are destroyed, so that the window does not
            // deal with a wizard that t owns.
            window.clearContentComponent();
        }

        /** Past "I Agree", installs only the rows named into folder through the buttons. */
        void installOnly (const juce::StringArray& keys, const juce::File& folder)
        {
            // The preparation fills in the folder of each row and would overwrite a selection made
            // before it.
            t.agree();
            t.selectOnly (keys, folder);
            t.dialogs.answer ({ 1 });
            t.inside->buttonClicked (&t.inside->installButton);
        }

        /** The installer started again on the same machine, in the same window, past "I Agree". */
        void nextRun()
        {
            // The old wizard is gone before the new one starts, as with two separate runs. The
            // quit count and the recorded boxes are not reset here, so a test that counts over two
            // runs sees the sum.
            t.wizard.reset();
            t.create();
            window.setContentNonOwned (t.wizard.get(), true);
            t.agree();
        }

        TestWizard t;
        juce::DocumentWindow window { "PluginSetup", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true };
    };
}

TEST (PageFlow, AgreeHidesTheLicenceAndPreparesTheRows)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    auto& w = *t.inside;

    EXPECT_TRUE (w.licenseScreen->isVisible());
    EXPECT_FALSE (w.uninstallButton.isVisible());
    // The rows exist from the start but have no text yet; the preparation fills them from the
    // product.
    EXPECT_TRUE (w.targets[0]->getInstallToggle().getButtonText().isEmpty());

    ASSERT_TRUE (ww.t.pumpUntil ([&] { return w.wizard.isShowing(); }));
    t.agree();

    EXPECT_FALSE (w.licenseScreen->isVisible());
    ASSERT_TRUE (w.uninstallButton.isVisible());
    // The button becomes visible with the rows but is enabled only if one of them finds something
    // to remove.
    EXPECT_FALSE (w.uninstallButton.isEnabled());            // nothing installed yet
    EXPECT_FALSE (w.progressComponent.isVisible());
    EXPECT_FALSE (w.wizard.isBusy());

    EXPECT_EQ (w.targets[0]->getInstallToggle().getButtonText(), "Oskel Content Library");
    EXPECT_EQ (w.targets[0]->getDestinationFolder(), t.platform.commonAppData.getChildFile ("Wendral").getChildFile ("Oskel"));
    EXPECT_EQ (t.row ("VST3_64")->getDestinationFolder(),
               juce::File ("/Common Files").getChildFile ("VST3").getChildFile ("Wendral"));   // no 64-bit folder here
    EXPECT_TRUE (t.dialogs.shown.empty());

    // The licence page takes "I Agree" only once: a second click does not prepare the rows
    // again, which would put the folder the user has just chosen back to the one found.
    const auto chosen = t.platform.root.getChildFile ("Chosen");
    t.row ("VST_32")->getFolderChooser().setCurrentFile (chosen, false, juce::dontSendNotification);
    w.licenseScreen->agreeButton.triggerClick();
    // A triggered click arrives through the message loop. The condition is never true, so this
    // runs the loop for the full 500 ms and gives a second preparation time to show itself.
    t.pumpUntil ([] { return false; }, 500);
    EXPECT_FALSE (w.wizard.isBusy());
    EXPECT_EQ (t.row ("VST_32")->getDestinationFolder(), chosen);

    w.buttonClicked (&w.cancelButton);
    // Cancelling on the page of the rows is an ordinary end: one quit request and return value 0.
    EXPECT_EQ (t.platform.quitRequests, 1);
    EXPECT_EQ (t.platform.returnValue, 0);
}

TEST (PageFlow, UninstallIsOfferedWhenSomethingIsInstalled)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;

    // An earlier installation, remembered in the settings.
    const auto folder = t.platform.programFiles.getChildFile ("VSTPlugins").getChildFile ("Wendral");
    ASSERT_TRUE (folder.createDirectory());
    ASSERT_TRUE (folder.getChildFile ("Oskel.dll").replaceWithText ("old"));
    // The key holds the product name and the row's key. It has to be set before agreeing, because
    // the preparation reads it to propose the folder and then finds the old item there.
    t.inside->properties.setValue ("InstallLocation_Oskel_VST_32", folder.getFullPathName());

    t.agree();

    EXPECT_EQ (t.row ("VST_32")->getDestinationFolder(), folder);
    EXPECT_TRUE (t.inside->uninstallButton.isEnabled());
}

TEST (PageFlow, LicenceCancelQuitsWithoutWriting)
{
    WindowedWizard ww (makeProductZip());
    ww.t.inside->licenseScreen->cancelButton.triggerClick();
    ASSERT_TRUE (ww.t.pumpUntil ([&] { return ww.t.platform.quitRequests > 0; }));

    EXPECT_EQ (ww.t.platform.returnValue, 0);
    // Starting the installer and leaving it at the licence must not even create the settings file.
    EXPECT_FALSE (PluginSetupProperties::getSettingsFile().exists());
    EXPECT_EQ (ww.t.platform.programFiles.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
}

TEST (PageFlow, MissingPayloadEntryEndsWithInternalError3000)
{
    // The metadata is complete, so the wizard can start and show its licence. Only the payload
    // lacks the entry that the 32-bit VST row needs.
    ZipBuilder broken;
    broken.addFolder ("metaData");
    for (auto* name : { "productName.txt", "productNameAdd.txt", "version.txt", "license.txt" })
        broken.addFile (juce::String ("metaData/") + name, juce::String ("Oskel"));
    broken.addFile ("metaData/logo.svg", juce::String ("x"));
    broken.addFolder ("VST 32bit");
    broken.addFile ("VST 32bit/Other.dll", juce::String ("x"));
    broken.addFolder ("VST 32bit/Oskel.dll.d");      // a prefix of the entry's name is not the entry

    WindowedWizard ww (broken);
    ww.t.agree();

    ASSERT_FALSE (ww.t.dialogs.shown.empty());
    // Only the first box is checked, as that is where the missing entry is reported.
    const auto& box = ww.t.dialogs.shown.front();
    EXPECT_EQ (box.title, "Internal Error");
    // The message names the missing path and then lists the archive in the order in which the
    // entries were added. The start and the end are compared, which leaves out the metadata files
    // in between.
    EXPECT_TRUE (box.message.startsWith ("Please contact support:\n\npath not found:\nVST 32bit/Oskel.dll\n\nzip content:\nmetaData/\n"));
    EXPECT_TRUE (box.message.endsWith ("VST 32bit/Other.dll\nVST 32bit/Oskel.dll.d/\n"));
    EXPECT_EQ (ww.t.platform.returnValue, 3000);
}

//==============================================================================
TEST (Passes, InstallThenUninstallThroughTheButtons)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    t.agree();

    const auto folder = t.platform.programFiles.getChildFile ("Plugins");
    t.selectOnly ({ "VST_32", "VST3_64", "ContentLibrary" }, folder);
    t.dialogs.shown.clear();
    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);

    // No lock box or error may come between the confirmation and the end box.
    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
    EXPECT_TRUE (folder.getChildFile ("Oskel.dll").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Oskel.vst3").existsAsFile());
    EXPECT_TRUE (folder.getChildFile ("Library.Oskel").getChildFile ("Room.oskel").existsAsFile());
    // After a finished pass the button stays disabled, unlike after declining the summary, where
    // it can be pressed again.
    EXPECT_FALSE (t.inside->installButton.isEnabled());
    EXPECT_EQ (t.platform.quitRequests, 1);

    for (auto* key : { "VST_32", "VST3_64", "ContentLibrary" })
        EXPECT_EQ (t.row (key)->getStatusText(), "finished") << key;

    // A row that was not ticked keeps an empty status; "finished" is kept for the rows that the
    // pass completed.
    EXPECT_EQ (t.row ("VST_64")->getStatusText(), "");

    // The run is over: "Uninstall" starts nothing any more.
    t.dialogs.shown.clear();
    // The queued answer would let a pass started by mistake run through, and the file checked
    // below would then be gone.
    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->uninstallButton);
    EXPECT_TRUE (t.dialogs.shown.empty());
    EXPECT_TRUE (folder.getChildFile ("Oskel.dll").existsAsFile());

    // The next run uninstalls the same rows, with a file of the user's own in the library.
    const auto library = folder.getChildFile ("Library.Oskel");
    const auto userFile = library.getChildFile ("My Impulse.wav");
    NativeSystem::setReadOnly (library.getParentDirectory(), library, false);     // the owner only, as the installer clears it
    ASSERT_TRUE (userFile.replaceWithText ("mine"));

    // Starts a new wizard, since the finished one accepts no further pass. The items and the
    // user's file are still on the disk.
    ww.nextRun();
    t.selectOnly ({ "VST_32", "VST3_64", "ContentLibrary" }, folder);
    ASSERT_TRUE (t.inside->uninstallButton.isEnabled());

    t.dialogs.shown.clear();
    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->uninstallButton);

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
    EXPECT_FALSE (folder.getChildFile ("Oskel.dll").exists());
    EXPECT_FALSE (folder.getChildFile ("Oskel.vst3").exists());
    EXPECT_FALSE (library.getChildFile ("Room.oskel").exists());
    // The library is not removed as a whole folder: the installed file goes and the user's file
    // stays with its content.
    EXPECT_EQ (userFile.loadFileAsString(), "mine");
    // The count runs on over both runs, one request from each.
    EXPECT_EQ (t.platform.quitRequests, 2);
}

TEST (Passes, UninstallRemovesTheItemsButKeepsUserFilesAndSettings)
{
    const auto zip = makeProductZip();
    juce::File folder;
    juce::String rememberedKey;

    {
        WindowedWizard first (zip);
        first.t.agree();
        folder = first.t.platform.programFiles.getChildFile ("Plugins");
        // Read before the selection below, which points the ticked rows at the plug-in folder. The
        // library is then set back to this folder by hand.
        const auto libraryFolder = first.t.row ("ContentLibrary")->getDestinationFolder();   // its default: never remembered
        first.t.selectOnly ({ "VST_32", "ContentLibrary" }, folder);
        first.t.row ("ContentLibrary")->getFolderChooser().setCurrentFile (libraryFolder, false, juce::dontSendNotification);
        first.t.dialogs.answer ({ 1 });
        first.t.inside->buttonClicked (&first.t.inside->installButton);
        ASSERT_EQ (first.t.dialogs.titles().joinIntoString ("|"), "Please confirm the installation settings:|Installation has finished!");

        const auto library = libraryFolder.getChildFile ("Library.Oskel");
        NativeSystem::setReadOnly (library.getParentDirectory(), library, false);     // the owner only, as the installer clears it
        ASSERT_TRUE (library.getChildFile ("My Impulse.wav").replaceWithText ("mine"));

        // A second run on the same machine: folders remembered, uninstall offered.
        first.nextRun();

        auto& w = *first.t.inside;
        // The first run stored the folder, so the new wizard proposes it without any selection by
        // the test.
        EXPECT_EQ (first.t.row ("VST_32")->getDestinationFolder(), folder);
        EXPECT_EQ (first.t.row ("ContentLibrary")->getDestinationFolder(), libraryFolder);
        ASSERT_TRUE (w.uninstallButton.isEnabled());

        first.t.dialogs.shown.clear();
        first.t.dialogs.answer ({ 1 });
        w.buttonClicked (&w.uninstallButton);

        ASSERT_EQ (first.t.dialogs.titles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
        // The button names the action of the pass, and the message lists the full paths that will
        // go.
        EXPECT_EQ (first.t.dialogs.shown[0].buttons, juce::StringArray ({ "Uninstall Now!", "Cancel" }));
        EXPECT_TRUE (first.t.dialogs.shown[0].message.startsWith ("The following files will be removed:\n"));
        EXPECT_TRUE (first.t.dialogs.shown[0].message.contains (folder.getChildFile ("Oskel.dll").getFullPathName() + "\n"));

        EXPECT_FALSE (folder.getChildFile ("Oskel.dll").exists());
        EXPECT_FALSE (library.getChildFile ("Room.oskel").exists());
        EXPECT_TRUE (library.getChildFile ("My Impulse.wav").existsAsFile());
        // The plug-in folder stays even though nothing of the product is left in it. The library
        // folder stays because it still holds the user's file.
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_TRUE (library.isDirectory());
        // The folder is stored under two keys, with and without the product name. Uninstalling
        // clears neither, so a later installation can propose the same folder again.
        EXPECT_EQ (w.properties.getValue ("InstallLocation_Oskel_VST_32", {}), folder.getFullPathName());
        EXPECT_EQ (w.properties.getValue ("InstallLocation_VST_32", {}), folder.getFullPathName());
        // The library's folder is stored as well, although it is the one that the row proposed by
        // itself.
        EXPECT_EQ (w.properties.getValue ("InstallLocation_Oskel_ContentLibrary", {}), libraryFolder.getFullPathName());
    }
}

TEST (Passes, LibraryPlantedAsALinkIsUninstalledAsTheLinkAlone)
{
    // Before any installation, someone makes the library's default folder a link to a folder of
    // their own files: "I Agree", "Uninstall", "Uninstall Now!" takes the link and nothing else.
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    const auto elsewhere = t.platform.root.getChildFile ("Someone else");
    // Some of these names end like the library's own files, so a removal that went through the
    // link and matched by name would hit them.
    const juce::StringArray theirs { "mix.oskel_relocated", "notes/todo.txt", "take1.oskel", "thesis.txt" };

    for (auto& name : theirs)
        ASSERT_TRUE (elsewhere.getChildFile (name).create().wasOk() && elsewhere.getChildFile (name).replaceWithText (name));

    const auto library = getCommonProductFolder ("Oskel").getChildFile ("Library.Oskel");
    // The link can only be made in a folder that exists. The call below is made on the target, and
    // its argument is the place where the link goes.
    ASSERT_TRUE (library.getParentDirectory().createDirectory().wasOk());
    ASSERT_TRUE (elsewhere.createSymbolicLink (library, true));

    t.agree();
    ASSERT_EQ (t.row ("ContentLibrary")->getInstallFile(), library);
    // The link alone counts as something installed, so the button is offered.
    ASSERT_TRUE (t.inside->uninstallButton.isEnabled());

    // Ticks the row by hand because selectOnly() would also point it at another folder, and the
    // test needs the default one.
    for (auto* r : t.inside->targets)
        r->getInstallToggle().setToggleState (r == t.row ("ContentLibrary"), juce::dontSendNotification);

    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->uninstallButton);

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Uninstalling: ", "Uninstallation has finished!" }));
    // exists() follows a link and is false for one whose target is missing, so the link itself is
    // asked for too.
    EXPECT_FALSE (library.exists() || library.isSymbolicLink());

    juce::StringArray left;

    // Each file holds its own relative name, so one list shows both missing files and changed
    // contents. It is sorted because a directory is not read in a fixed order.
    for (const auto& e : juce::RangedDirectoryIterator (elsewhere, true, "*", juce::File::findFiles))
        left.add (e.getFile().getRelativePathFrom (elsewhere) + ": " + e.getFile().loadFileAsString());

    left.sort (false);
    EXPECT_EQ (left.joinIntoString ("|"), "mix.oskel_relocated: mix.oskel_relocated|notes/todo.txt: notes/todo.txt|"
                                          "take1.oskel: take1.oskel|thesis.txt: thesis.txt");
}

TEST (Passes, LibraryFolderOthersCanChangeEndsIncompleteWithTheBoxInBothPasses)
{
   #if JUCE_LINUX
    // Before any installation, a standard user makes the library's default folder and leaves a
    // file of theirs in it: neither "Install Now!" nor "Uninstall" writes or removes anything
    // there, the box says why, and the end box says the run is incomplete.
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    const auto folder = getCommonProductFolder ("Oskel");
    const auto theirs = folder.getChildFile ("Library.Oskel/take1.oskel");
    // create() also makes the folders above the file, so the library and its parent come into
    // being here as the user's.
    ASSERT_TRUE (theirs.create().wasOk() && theirs.replaceWithText ("a take"));

    // Giving a folder to another user needs root rights, so the test is skipped without them. The
    // refusal rests on the owner being someone other than an administrator.
    if (::chown (folder.getFullPathName().toRawUTF8(), 1234, 1234) != 0)
        GTEST_SKIP() << "cannot change owners here";

    const auto refused = "Users other than the administrators can change this folder:\n" + folder.getFullPathName()
                           + "\n\nOskel Content Library is left out: the installer writes nothing into that folder and "
                             "removes nothing from it.\nCheck what the folder holds, remove it or choose another folder, "
                             "then run the installer again.";

    // The installation goes first and must leave the folder as it was. The uninstallation then
    // meets the same folder in a new run.
    for (const bool install : { true, false })
    {
        SCOPED_TRACE (install ? "install" : "uninstall");

        if (install)
        {
            t.agree();
        }
        else
        {
            // A plug-in of the product elsewhere, so that "Uninstall" is offered: the refused
            // library alone holds nothing the installer would remove.
            const auto plugIn = t.row ("VST3_32")->getInstallFile();
            // The default folder of a row can lie outside the test's own root, as the 64-bit VST3
            // row shows above. Checking first keeps create() from writing to the real system.
            ASSERT_TRUE (plugIn.isAChildOf (t.platform.root)) << plugIn.getFullPathName();
            ASSERT_TRUE (plugIn.create().wasOk());
            ww.nextRun();
            ASSERT_TRUE (t.inside->uninstallButton.isEnabled());
        }

        ASSERT_EQ (t.row ("ContentLibrary")->getDestinationFolder(), folder);

        // Only the refused library is ticked, so the plug-in made above enables the button but
        // takes no part in the pass.
        for (auto* r : t.inside->targets)
            r->getInstallToggle().setToggleState (r == t.row ("ContentLibrary"), juce::dontSendNotification);

        t.dialogs.shown.clear();
        t.dialogs.answer ({ 1 });
        t.inside->buttonClicked (install ? &t.inside->installButton : &t.inside->uninstallButton);

        EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ install ? "Please confirm the installation settings:" : "Uninstalling: ",
                                                            "Folder not used",
                                                            install ? "Installation is incomplete!" : "Uninstallation is incomplete!" }));
        ASSERT_EQ (t.dialogs.shown.size(), 3u);
        // The same text is expected in both passes: it speaks of writing and of removing,
        // whichever button was pressed.
        EXPECT_EQ (t.dialogs.shown[1].message, refused);
        EXPECT_EQ (t.dialogs.shown[2].message, install ? "These parts of the product could not be installed:\nOskel Content Library\n"
                                                         "\nWhat was installed there before has been left in place."
                                                       : "These parts of the product could not be removed completely:\n"
                                                         "Oskel Content Library\n\nWhat could not be removed has been left in place.");
        EXPECT_EQ (theirs.loadFileAsString(), "a take");
        // The two entries are the library folder and the take inside it. A staging entry or a
        // partly written item would raise the count.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true).size(), 2);
        // A row that was left out does not count as finished, although the pass itself went on to
        // its end box.
        EXPECT_EQ (t.row ("ContentLibrary")->getStatusText(), "");
    }
   #endif
}

TEST (Passes, TheNextPreparationPutsBackABundleThatAKilledSwapLeftAside)
{
    // The moment between the two renames of a swap on Windows: the old bundle set aside, the new
    // one staged beside it. The next run's "I Agree" alone brings the bundle back.
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    const auto folder = t.platform.programFiles.getChildFile ("Plugins");
    ww.installOnly ({ "AAX_64" }, folder);
    ASSERT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));

    const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
    const auto aside = folder.getChildFile (".pluginsetup~Oskel.aaxplugin~cafef00d.old");
    // The staged name lacks the ending ".old", which is how the half-written new bundle differs
    // from the old one that has to come back.
    const auto staged = folder.getChildFile (".pluginsetup~Oskel.aaxplugin~11111111");
    ASSERT_TRUE (bundle.moveFileTo (aside));
    ASSERT_TRUE (staged.getChildFile ("desktop.ini").create().wasOk());
    journalAsMade ({ aside, staged });      // as the killed run recorded them
    t.dialogs.shown.clear();

    // No row is ticked and no pass is started, so whatever happens to the two entries is done by
    // the preparation.
    ww.nextRun();

    // The staged folder holds only desktop.ini, so finding the plug-in file proves that the old
    // bundle came back and the new one was not moved into place.
    EXPECT_TRUE (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin").existsAsFile());
    EXPECT_FALSE (aside.exists());
    EXPECT_FALSE (staged.exists());
    // The bundle has to be back before the rows look for installed items, otherwise this button
    // would stay disabled.
    EXPECT_TRUE (t.inside->uninstallButton.isEnabled());
    EXPECT_EQ (t.dialogs.titles(), juce::StringArray()) << "nothing to ask";
}

TEST (Passes, UninstallOfABundleThatCannotBeTakenAwayEndsIncomplete)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    const auto folder = t.platform.programFiles.getChildFile ("Plugins");
    ww.installOnly ({ "AAX_64", "VST_32" }, folder);
    ww.nextRun();
    t.selectOnly ({ "AAX_64", "VST_32" }, folder);

    // Windows renames no folder while a host holds a file in it: a folder that cannot be renamed
    // stands for that here.
    const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
    // The hold begins after the new run is prepared, so only the pass meets the unchangeable
    // folder.
    engine_test::ScopedImmutable held (bundle);

    if (! held.isLocked())
        GTEST_SKIP() << "this file system cannot make a folder unchangeable (no immutable attribute)";

    t.dialogs.shown.clear();
    // The first answer confirms the removal. Answer 2 at the error box gives up this one target
    // and lets the pass go on, where 0 would cancel it.
    t.dialogs.answer ({ 1, 2 });
    t.inside->buttonClicked (&t.inside->uninstallButton);
    // Let go right after the pass, so that the test's folders can be cleared away again.
    held.release();

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Uninstalling: ", "An error has occurred", "Uninstallation is incomplete!" }));
    ASSERT_EQ (t.dialogs.shown.size(), 3u);
    EXPECT_EQ (t.dialogs.shown[2].message, "These parts of the product could not be removed completely:\nAAX 64bit\n"
                                           "\nWhat could not be removed has been left in place.");
    EXPECT_TRUE (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin").existsAsFile()) << "all of the bundle stays";
    // One failed target does not stop the other: the plug-in is removed and its row finishes,
    // while the failed row keeps an empty status.
    EXPECT_FALSE (folder.getChildFile ("Oskel.dll").exists());
    EXPECT_EQ (t.row ("VST_32")->getStatusText(), "finished");
    EXPECT_EQ (t.row ("AAX_64")->getStatusText(), "");
}

TEST (Passes, CancelAtTheSecondTargetStopsThePass)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    t.agree();

    const auto folder = t.platform.programFiles.getChildFile ("Plugins");
    // Puts the three rows into one folder first; the second is then moved to its own folder, so
    // the error hits that row alone.
    t.selectOnly ({ "VST_32", "VST_64", "VST3_64" }, folder);

    // The second target's folder cannot be made (a file of that name stands in the way), and
    // the user answers the prompt with "Cancel Installation".
    const auto firstItem = folder.getChildFile ("Oskel.dll");
    const auto folder64 = t.platform.programFiles.getChildFile ("Plugins64");
    t.row ("VST_64")->getFolderChooser().setCurrentFile (folder64, false, juce::dontSendNotification);
    ASSERT_TRUE (folder64.replaceWithText ("in the way"));

    // 1 confirms the summary and 0 answers the error box with its cancelling button.
    t.dialogs.answer ({ 1, 0 });
    t.inside->buttonClicked (&t.inside->installButton);

    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "An error has occurred",
                                                         "Installation canceled!" }));
    ASSERT_EQ (t.dialogs.shown.size(), 3u);
    EXPECT_TRUE (t.dialogs.shown[1].message.contains ("Could not create the directory:\n" + folder64.getFullPathName()))
        << t.dialogs.shown[1].message;
    // The file in the way belongs to someone else as far as the pass knows, and is neither
    // replaced nor removed.
    EXPECT_EQ (folder64.loadFileAsString(), "in the way");
    EXPECT_TRUE (firstItem.existsAsFile());                                 // the first target was written
    EXPECT_FALSE (folder.getChildFile ("Oskel.vst3").exists());           // the third was not
    EXPECT_EQ (t.row ("VST_32")->getStatusText(), "finished");
    EXPECT_EQ (t.row ("VST3_64")->getStatusText(), "");
    // A folder is stored when its row is done and not at the end of the pass. After the
    // cancellation the first row is remembered and the third has no value.
    EXPECT_EQ (t.inside->properties.getValue ("InstallLocation_Oskel_VST_32", {}), folder.getFullPathName());
    EXPECT_EQ (t.inside->properties.getValue ("InstallLocation_Oskel_VST3_64", {}), "");
    EXPECT_EQ (t.platform.quitRequests, 1);
}

TEST (Passes, UpdateWithADamagedLibraryEndsIncompleteAndKeepsTheOldLibrary)
{
    // Both wizards below have a platform of their own, so the shared folder lies outside either of
    // them. The call only picks an unused name; the installation makes the folder.
    const auto folder = juce::File::createTempFile ("pluginsetup-update");
    const auto library = folder.getChildFile ("Library.Oskel");

    // First the product as the user has it.
    {
        // The scope ends the first wizard before the second starts, so the two are never open
        // together.
        WindowedWizard first (makeProductZip());
        first.t.agree();
        first.t.selectOnly ({ "VST_32", "ContentLibrary" }, folder);
        first.t.dialogs.answer ({ 1 });
        first.t.inside->buttonClicked (&first.t.inside->installButton);
        ASSERT_EQ (first.t.dialogs.titles().joinIntoString (", "), "Please confirm the installation settings:, Installation has finished!");
    }

    // Then an update whose library arrives damaged: one flipped byte in one of its files.
    auto bytes = makeProductZip().toMemory();
    // Finds where the data of this one entry begins. A negative result means it was not found, and
    // the assertion stops the test before the write below uses it as an index.
    const auto start = findEntryData (bytes, "ContentLibrary/Hall.oskel");
    ASSERT_GE (start, 0);
    // Inverts the eight bits of the first data byte. The directory of the archive stays readable,
    // so the wizard starts normally and the damage shows only when this entry is unpacked.
    static_cast<juce::uint8*> (bytes.getData())[start] ^= 0xff;

    juce::StringArray oldLibrary;
    // Records each file as name and content, including files in subfolders, for the comparison
    // after the update.
    for (const auto& e : juce::RangedDirectoryIterator (library, true))
        oldLibrary.add (e.getFile().getFileName() + "=" + e.getFile().loadFileAsString());

    WindowedWizard update (bytes);
    auto& t = update.t;
    t.agree();
    t.selectOnly ({ "VST_32", "ContentLibrary" }, folder);
    t.dialogs.shown.clear();
    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);

    // The damage gets a box of its own and the pass continues to an incomplete end, with no
    // question whether to cancel.
    EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Error",
                                                         "Installation is incomplete!" }));
    ASSERT_EQ (t.dialogs.shown.size(), 3u);
    EXPECT_EQ (t.dialogs.shown[2].message, "These parts of the product could not be installed:\nOskel Content Library\n"
                                           "\nWhat was installed there before has been left in place.");
    EXPECT_EQ (t.dialogs.shown[2].icon, Dialogs::Icon::info);

    juce::StringArray afterwards;
    for (const auto& e : juce::RangedDirectoryIterator (library, true))
        afterwards.add (e.getFile().getFileName() + "=" + e.getFile().loadFileAsString());

    // The library is replaced as a whole or not at all. Files that were undamaged in the update
    // must not have been swapped in either.
    EXPECT_EQ (afterwards, oldLibrary);
    EXPECT_EQ (t.row ("ContentLibrary")->getStatusText(), "");
    // The plug-in is independent of the library and is updated all the same.
    EXPECT_EQ (t.row ("VST_32")->getStatusText(), "finished");
    EXPECT_EQ (t.platform.quitRequests, 1);

    // Installed items can be read-only, so the flag is cleared through the whole tree before
    // deleting it. No platform owns this folder, so the test removes it itself.
    folder.setReadOnly (false, true);
    folder.deleteRecursively();
}

TEST (Passes, NothingStartsASecondPassWhileOneRuns)
{
    WindowedWizard ww (makeProductZip());
    auto& t = ww.t;
    t.agree();

    const auto folder = t.platform.programFiles.getChildFile ("Plugins");
    t.selectOnly ({ "VST_32" }, folder);
    // A folder stands where the plug-in file belongs, filled with 151 files. The pass stops at it
    // with an "Internal Error" box, which gives the callback below a moment in the middle of a
    // pass.
    ASSERT_TRUE (folder.getChildFile ("Oskel.dll").createDirectory());
    for (int i = 0; i < 151; ++i)
        folder.getChildFile ("Oskel.dll").getChildFile (juce::String (i)).replaceWithText ("x");

    int boxesSeenDuringPass = 0;
    t.dialogs.onShow = [&] (const ScriptedDialogs::Shown& shown)
    {
        // The callback also runs for the confirmation and the end box, where no pass is under way
        // that could be disturbed.
        if (shown.title != "Internal Error")
            return;

        // While the pass waits for the user, every button of the page is pressed.
        EXPECT_TRUE (t.wizard->isBusy());
        // The error box is already in the list, so the difference taken below counts only boxes
        // caused by the presses.
        const auto before = t.dialogs.shown.size();
        t.inside->buttonClicked (&t.inside->installButton);
        t.inside->buttonClicked (&t.inside->uninstallButton);
        t.inside->buttonClicked (&t.inside->cancelButton);
        // Delivers the command message directly, so the guard against a second pass cannot rest on
        // disabled buttons alone.
        t.wizard->handleCommandMessage (1);
        boxesSeenDuringPass = (int) (t.dialogs.shown.size() - before);
        // Both start as true, so the check passes only if the row really reports that it and its
        // children ignore the mouse.
        bool rowTakesClicks = true, childrenTakeClicks = true;
        t.row ("VST_32")->getInterceptsMouseClicks (rowTakesClicks, childrenTakeClicks);
        EXPECT_FALSE (rowTakesClicks || childrenTakeClicks);
    };

    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);

    EXPECT_EQ (boxesSeenDuringPass, 0);
    // The cancel button was pressed during the pass; had it been obeyed, there would be a second
    // request.
    EXPECT_EQ (t.platform.quitRequests, 1);          // only the pass's own end
    // Also proves that the error box came up. Without it the presses would not have happened, and
    // the count of zero above would mean nothing.
    EXPECT_EQ (t.dialogs.titles().joinIntoString ("|"), "Please confirm the installation settings:|Internal Error|Installation canceled!");
}
