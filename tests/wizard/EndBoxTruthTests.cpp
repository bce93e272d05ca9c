// What the end box says, read as the user reads it after the wizard's own pass, against the disk
// the pass left: a library updated in part, an old item that could not be put back, a plug-in
// that could be renamed but not deleted.

#include <gtest/gtest.h>

#include "support/FaultyFileSystem.h"
#include "support/StagingJournalSupport.h"
#include "support/TestWizard.h"
#include "engine/EngineTestSupport.h"

using engine_test::closeApps;

namespace
{
    /** The product with a second version of its library: every file changed, and without
        Old.oskel_relocated. */
    ZipBuilder makeSecondVersion()
    {
        // The product name stays the same while the version goes up, and the file texts carry
        // "version 2", so a look at the disk after an update tells for each file which version it
        // came from.
        ZipBuilder zip;
        zip.addFolder ("metaData");
        zip.addFile ("metaData/productName.txt", juce::String ("Oskel"));
        zip.addFile ("metaData/FullName.txt", juce::String());
        zip.addFile ("metaData/productNameAdd.txt", juce::String ("Demo"));
        zip.addFile ("metaData/version.txt", juce::String ("2.0.0"));
        zip.addFile ("metaData/license.txt", juce::String ("Licence text"));
        zip.addFile ("metaData/logo.svg", juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>"));
        zip.addFolder ("ContentLibrary");
        zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room, version 2"));
        zip.addFile ("ContentLibrary/Hall.oskel", juce::String ("hall, version 2"));
        zip.addFile ("ContentLibrary/ReadMe.txt", juce::String ("read me, version 2"));

        for (auto* name : { "VST 32bit/Oskel.dll", "VST 64bit/Oskel.dll", "VST3 32bit/Oskel.vst3", "VST3 64bit/Oskel.vst3" })
        {
            // A zip entry needs its folder entry too: "VST 32bit/Oskel.dll" is cut at the first
            // slash to give "VST 32bit".
            zip.addFolder (juce::String (name).upToFirstOccurrenceOf ("/", false, false));
            zip.addFile (name, juce::String (name) + ", version 2");
        }

        zip.addFolder ("AAX");
        zip.addFolder ("AAX/Oskel.aaxplugin");
        zip.addFile ("AAX/Oskel.aaxplugin/desktop.ini", juce::String ("desktop, version 2"));
        return zip;
    }

    /** The first version of the named rows installed into folder through the wizard's buttons. */
    void installFirstVersion (TestWizard& t, const juce::StringArray& rows, const juce::File& folder)
    {
        t.create();
        t.agree();
        t.selectOnly (rows, folder);
        // The single answer, 1, confirms the summary. The title check afterwards makes sure that
        // the test begins from a finished installation and that no prompt came up in between.
        t.dialogs.answer ({ 1 });
        t.inside->buttonClicked (&t.inside->installButton);
        ASSERT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:",
                                                            "Installation has finished!" }));
    }

    /** The installer of payload started again on the same machine, its boxes to be answered as given. */
    void startAgain (TestWizard& t, const ZipBuilder& payload, std::initializer_list<int> answers)
    {
        // The old wizard goes before its payload is exchanged, so that create() below builds the
        // new one on the new payload.
        t.wizard.reset();
        t.inside.reset();
        t.payload = TestPayload (payload);
        // Counted afresh, because the wait below ends on a quit request and the tests compare the
        // number with 0 and 1 for the second run alone.
        t.platform.quitRequests = 0;
        t.dialogs.shown.clear();
        // The script has to be in place before "I Agree" is pressed: the preparation that follows
        // may already ask about an old item it cannot put back.
        t.dialogs.answer (answers);
        t.create();
        t.inside->licenseScreen->agreeButton.triggerClick();
        // The preparation ends in one of two ways: the page with "Uninstall" appears, or a Cancel
        // in a prompt makes the application quit. Waiting for the page alone would hang on to the
        // timeout in the second case.
        TestWizard::pumpUntil ([&] { return t.platform.quitRequests > 0 || t.inside->uninstallButton.isVisible(); });
    }

    // The library as one line of text, "name: content" for each file, joined by "|", such as
    // "Hall.oskel: hall, version 2|ReadMe.txt: read me, version 2". Subfolders and files of other
    // types, a .wav for instance, are left out.
    juce::String libraryFiles (const juce::File& library)
    {
        juce::StringArray files;

        for (const auto& e : juce::RangedDirectoryIterator (library, false, "*.oskel;*.oskel_relocated;*.txt"))
            files.add (e.getFile().getFileName() + ": " + e.getFile().loadFileAsString());

        // A directory is listed in no fixed order; sorting makes the text comparable. The sort
        // heeds case, which the expected strings must follow: Hall, Old, ReadMe, Room.
        files.sort (false);
        return files.joinIntoString ("|");
    }

}

//==============================================================================
TEST (EndBoxTruth, ALibraryWithRefusedFilesKeepsItsOldFilesAndTheBoxSaysWhatChanged)
{
    struct Case
    {
        const char* name;
        const char* refused;        // the file whose move into the library fails; empty: every file's
        const char* files;          // the library afterwards
        const char* message;
    };

    // With Room.oskel refused, Hall and ReadMe are new and Room keeps its first text, so the box
    // speaks of a part. With every move refused nothing changed, and the box must say that the old
    // files are in place. Old.oskel_relocated stays in both cases, although the second version no
    // longer has it.
    const Case cases[] =
    {
        { "one file refused", "Room.oskel",
          "Hall.oskel: hall, version 2|Old.oskel_relocated: Room.oskel|ReadMe.txt: read me, version 2|"
          "Room.oskel: room impulse response",
          "These parts of the product could only be installed in part:\nOskel Content Library\n"
          "\nSome of their files are new, the others are still those installed before. "
          "Run the installer again to install them completely." },

        { "every file refused", "",
          "Hall.oskel: hall impulse response, a little longer|Old.oskel_relocated: Room.oskel|ReadMe.txt: read me|"
          "Room.oskel: room impulse response",
          "These parts of the product could not be installed:\nOskel Content Library\n"
          "\nWhat was installed there before has been left in place." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestWizard t (makeProductZip());
        const auto folder = t.platform.root.getChildFile ("Libraries");
        const auto library = folder.getChildFile ("Library.Oskel");
        installFirstVersion (t, { "ContentLibrary" }, folder);

        // A host holds the refused files: each move out of the staging into the library fails.
        FaultyFileSystem fs;
        // FaultyFileSystem describes a move by its source path. The prefix stops after the second
        // "~" because the rest of the staging folder's name differs from run to run.
        const auto staging = "move " + folder.getChildFile (".pluginsetup~Library.Oskel~").getFullPathName();
        const auto refused = juce::String (c.refused);
        fs.failIf = [&] (const juce::String& what)
        {
            // Not the moves inside the staging folder that write each file there.
            const auto name = juce::File (what.fromFirstOccurrenceOf (" ", false, false)).getFileName();
            // Staged as ".../Room.oskel", a file on its way to the library has its final name and
            // is refused when that matches. A name starting with ".pluginsetup~" is a file still
            // being written, or the staging folder itself, and has to pass, or the library would
            // never be staged whole.
            return what.startsWith (staging) && what.containsChar (juce::File::getSeparatorChar())
                && ! name.startsWith (".pluginsetup~") && (refused.isEmpty() || name == refused);
        };

        // 1 confirms the summary, each 2 is "Ignore" for a refused file. The new library has three
        // files, so there are answers to spare: an exhausted script would answer Cancel and change
        // the ending.
        startAgain (t, makeSecondVersion(), { 1, 2, 2, 2, 2, 2 });
        t.selectOnly ({ "ContentLibrary" }, folder);
        t.inside->buttonClicked (&t.inside->installButton);

        // Proves that the refusal took hold. If the descriptions of the moves changed, failIf
        // would match nothing and the update would simply succeed.
        ASSERT_FALSE (fs.failed.isEmpty());
        ASSERT_FALSE (t.dialogs.titles().contains ("Error")) << "the new library was staged whole";
        EXPECT_EQ (libraryFiles (library), c.files);
        ASSERT_EQ (t.dialogs.shown.back().title, "Installation is incomplete!");
        EXPECT_EQ (t.dialogs.shown.back().message, c.message);
    }
}

//==============================================================================
TEST (EndBoxTruth, CancelAtAnOldItemThatCannotBePutBackEndsTheRunAndEveryEndingSaysWhereItWaits)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> answers;     // the preparation's prompt, then the pass's boxes
        int pass;                               // 0: none, 1: install, 2: uninstall
        juce::StringArray titles;
    };

    const juce::String prompt ("An error has occurred");
    // The item is asked about once in the preparation and again in the pass. In { 2, 1, 0 } the 2
    // ignores it in the preparation, the 1 confirms the pass and the 0 cancels at the second
    // prompt; { 0 } ends the run before any pass.
    const Case cases[] =
    {
        { "cancel in the preparation", { 0 }, 0, { prompt, "Installation canceled!" } },
        { "cancel in the install", { 2, 1, 0 }, 1,
          { prompt, "Please confirm the installation settings:", prompt, "Installation canceled!" } },
        { "cancel in the uninstall", { 2, 1, 0 }, 2, { prompt, "Uninstalling: ", prompt, "Uninstallation canceled!" } },
        { "ignore in the uninstall", { 2, 1, 2 }, 2, { prompt, "Uninstalling: ", prompt, "Uninstallation is incomplete!" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestWizard t (makeProductZip());
        const auto folder = t.platform.root.getChildFile ("Plug-Ins");
        installFirstVersion (t, { "AAX_64", "VST3_64" }, folder);

        // A run killed between the two renames of the bundle's update left the old one aside.
        const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
        // An item set aside is named ".pluginsetup~", its own name, "~", a distinguishing part and
        // ".old", in the folder it came from.
        const auto aside = folder.getChildFile (".pluginsetup~Oskel.aaxplugin~0000beef.old");
        ASSERT_TRUE (bundle.moveFileTo (aside));
        journalAsMade ({ aside });

        // It cannot go back: something holds a file in it.
        FaultyFileSystem fs;
        // An exact match on the source path refuses the move back each time it is tried, in the
        // preparation and in the pass, and leaves the VST3 plug-in and everything else
        // undisturbed.
        fs.failIf = [&] (const juce::String& what) { return what == "move " + aside.getFullPathName(); };

        startAgain (t, makeProductZip(), c.answers);

        if (c.pass != 0)
        {
            // "Ignore" in the preparation must not end the run, otherwise there would be no pass
            // to test.
            ASSERT_EQ (t.platform.quitRequests, 0);
            t.selectOnly ({ "AAX_64", "VST3_64" }, folder);
            t.inside->buttonClicked (c.pass == 1 ? &t.inside->installButton : &t.inside->uninstallButton);
        }
        else
        {
            EXPECT_FALSE (t.inside->uninstallButton.isVisible()) << "nothing is offered after the run has ended";
        }

        EXPECT_EQ (t.dialogs.titles(), c.titles);
        // The check of the titles above does not stop the test when it fails; this one does,
        // before shown[0] and back() are read.
        ASSERT_EQ (t.dialogs.shown.size(), (size_t) c.titles.size());
        EXPECT_EQ (t.dialogs.shown[0].message, closeApps + "Could not put back the directory installed before:\n"
                                                 + bundle.getFullPathName() + "\nIt waits beside it as:\n"
                                                 + aside.getFullPathName());
        // Just this passage is compared, since the four endings are worded for different outcomes.
        // What they share is the path where the old bundle waits.
        EXPECT_TRUE (t.dialogs.shown.back().message.contains ("could not be put back; it waits here, and the next run "
                                                              "of the installer puts it back:\n" + aside.getFullPathName()))
            << t.dialogs.shown.back().message;
        // The old bundle is still whole under its waiting name, and its proper place is empty:
        // neither pass may delete it or put a new one there.
        EXPECT_TRUE (aside.getChildFile ("Contents/x64/Oskel.aaxplugin").existsAsFile());
        EXPECT_FALSE (bundle.exists());
        // One request for the whole run, whether it ended in the preparation or after the pass.
        EXPECT_EQ (t.platform.quitRequests, 1);
    }
}

//==============================================================================
TEST (EndBoxTruth, APluginThatCanBeRenamedButNotDeletedIsAskedAboutAndStaysInItsPlace)
{
    struct Case
    {
        const char* name;
        std::initializer_list<int> answers;     // the confirmation, then the prompts
        int refusals;                           // how often the delete fails
        const char* title;
        bool removed;
    };

    // 100 refusals outlast any number of tries here, so the plug-in stays. With 1, the first
    // delete fails, the prompt is answered "Retry", and the next delete goes through.
    const Case cases[] =
    {
        { "ignore", { 1, 2 }, 100, "Uninstallation is incomplete!", false },
        { "cancel", { 1, 0 }, 100, "Uninstallation canceled!", false },
        { "retry",  { 1, 1 }, 1,   "Uninstallation has finished!", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestWizard t (makeProductZip());
        const auto folder = t.platform.root.getChildFile ("Plug-Ins");
        installFirstVersion (t, { "VST3_64" }, folder);
        const auto plugin = folder.getChildFile ("Oskel.vst3");

        // A host has loaded it: it takes a new name, but is not deleted under any.
        FaultyFileSystem fs;
        int refused = 0;
        // The uninstall first renames the plug-in to a staging name, then deletes it there. Only
        // that delete is refused, so the rename has already happened when the failure comes and
        // has to be undone.
        const auto staging = "delete " + folder.getChildFile (".pluginsetup~Oskel.vst3~").getFullPathName();
        // The count goes up just for deletes that match, as the prefix is tested first. It counts
        // attempts, not failures: with refusals at 1, the first sees 0 < 1 and fails, the second
        // sees 1 < 1 and succeeds.
        fs.failIf = [&] (const juce::String& what) { return what.startsWith (staging) && refused++ < c.refusals; };

        startAgain (t, makeProductZip(), c.answers);
        t.selectOnly ({ "VST3_64" }, folder);
        t.inside->buttonClicked (&t.inside->uninstallButton);

        ASSERT_GT (refused, 0);
        EXPECT_EQ (t.dialogs.titles(), juce::StringArray ({ "Uninstalling: ", "An error has occurred", c.title }));
        ASSERT_EQ (t.dialogs.shown.size(), 3u);
        // The user must read the plug-in's own path here, not the staging name it has at the time
        // of the failure.
        EXPECT_EQ (t.dialogs.shown[1].message, closeApps + "Could not remove/replace the file:\n" + plugin.getFullPathName());

        EXPECT_EQ (plugin.existsAsFile(), ! c.removed);
        // No staging name may be left behind in any of the three cases, also not after Cancel.
        EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, false, ".pluginsetup~*").size(), 0);

        if (! c.removed)
        {
            EXPECT_EQ (plugin.loadFileAsString(), "vst3 64-bit binary, longer");
        }

        if (juce::String (c.title) == "Uninstallation is incomplete!")
        {
            EXPECT_EQ (t.dialogs.shown[2].message, "These parts of the product could not be removed completely:\nVST3 64bit\n"
                                                   "\nWhat could not be removed has been left in place.");
        }
    }
}

//==============================================================================
TEST (EndBoxTruth, TheSummaryNeitherListsNorCountsALibraryThePassWillRefuse)
{
   #if JUCE_LINUX
    // A standard user made the library's default folder before any installation: the pass will
    // refuse it, so the summary must not promise to replace the library or charge its size.
    TestWizard t (makeProductZip());
    const auto folder = getCommonProductFolder ("Oskel");
    const auto theirs = folder.getChildFile ("Library.Oskel/take1.oskel");
    ASSERT_TRUE (theirs.create().wasOk() && theirs.replaceWithText ("a take"));

    // Changing an owner takes root's rights, so the test is skipped without them. The call is not
    // recursive: the folder alone changes hands, not the library inside it.
    if (::chown (folder.getFullPathName().toRawUTF8(), 1234, 1234) != 0)
        GTEST_SKIP() << "cannot change owners here";

    t.create();
    t.agree();
    // No folder is chosen in this test; the refusal can come about only if the row points to the
    // default folder by itself.
    ASSERT_EQ (t.row ("ContentLibrary")->getDestinationFolder(), folder);

    // Ticked by hand rather than through selectOnly(), which would also be given a folder, and the
    // default one is what matters here.
    for (auto* r : t.inside->targets)
        r->getInstallToggle().setToggleState (r == t.row ("ContentLibrary"), juce::dontSendNotification);

    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);

    ASSERT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Folder not used",
                                                        "Installation is incomplete!" }));
    // Compared whole, so that a list of things to install or replace, or a size, would make it
    // fail: the refused folder is the one thing named.
    EXPECT_EQ (t.dialogs.shown[0].message, "The following directories will not be used:\n" + folder.getFullPathName() + "\n\n\n\n");

    // Like every other box that tells the user something, not a warning of its own kind.
    EXPECT_EQ (t.dialogs.shown[1].icon, Dialogs::Icon::info);
    EXPECT_EQ (theirs.loadFileAsString(), "a take");
   #else
    GTEST_SKIP() << "owners are changed the Linux way here";
   #endif
}

//==============================================================================
TEST (EndBoxTruth, ALibraryAnAdministratorMovedBehindALinkIsLeftAloneWithABox)
{
    // The library installed, then moved to another disk with a link left in its place.
    TestWizard t (makeProductZip());
    const auto folder = t.platform.root.getChildFile ("Libraries");
    const auto library = folder.getChildFile ("Library.Oskel");
    const auto moved = t.platform.root.getChildFile ("Other disk").getChildFile ("Library.Oskel");
    installFirstVersion (t, { "ContentLibrary" }, folder);

    ASSERT_TRUE (moved.getParentDirectory().createDirectory().wasOk());
    // Moving a directory to another parent can require write permission on the directory itself,
    // so a read-only mark is taken off first.
    library.setReadOnly (false, false);
    ASSERT_TRUE (library.moveFileTo (moved));
    // The link is made at library and points to moved, not the other way round.
    ASSERT_TRUE (moved.createSymbolicLink (library, true));
    // A file the installer knows nothing of. libraryFiles() does not list .wav files, hence the
    // separate check at the end.
    ASSERT_TRUE (moved.getChildFile ("My Room.wav").replaceWithText ("the user's own recording"));
    const auto before = libraryFiles (moved);

    // The second version changes every library file, so a single write through the link would show
    // in the comparison with before.
    startAgain (t, makeSecondVersion(), { 1 });
    t.selectOnly ({ "ContentLibrary" }, folder);
    t.inside->buttonClicked (&t.inside->installButton);

    ASSERT_EQ (t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Folder not used",
                                                        "Installation is incomplete!" }));
    // The library's own path is named, not the folder chosen for the row: the link sits at the
    // library, and the folder around it is fine.
    EXPECT_EQ (t.dialogs.shown[0].message, "The following directories will not be used:\n" + library.getFullPathName() + "\n\n\n\n");
    EXPECT_EQ (t.dialogs.shown[1].message, "This folder is a link to another folder:\n" + library.getFullPathName()
                                             + "\n\nOskel Content Library is left out: the installer does not update a "
                                               "library through a link, nor replace the link.\nMove the library back to "
                                               "this folder, then run the installer again.");
    EXPECT_EQ (t.dialogs.shown[2].message, "These parts of the product could not be installed:\nOskel Content Library\n"
                                           "\nWhat was installed there before has been left in place.");

    EXPECT_TRUE (library.isSymbolicLink());
    // A link replaced by one to another place would still pass the check above.
    EXPECT_EQ (library.getLinkedTarget(), moved);
    EXPECT_EQ (libraryFiles (moved), before);
    EXPECT_EQ (moved.getChildFile ("My Room.wav").loadFileAsString(), "the user's own recording");
}
