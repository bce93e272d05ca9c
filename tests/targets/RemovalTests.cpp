// Removing what an earlier installation left: single files, bundle folders, and the content
// library, of which only the installer's own file types go.

#include "RowEngineSupport.h"
#include "support/LongWalk.h"
#include "engine/RemovalSearch.h"

using namespace engine_test;

namespace
{
    // The scripted answers in the tests below stand for these buttons: 1 is Retry, 2 is Ignore and
    // 0 is Cancel Installation.
    const juce::StringArray retryButtons { "Retry", "Ignore", "Cancel Installation" };

    // The libraries here are written by hand, as an installer that kept no list of its files left
    // them: every file of the library's types is taken for the installer's own.
    const juce::String noListLine ("No list of installed files: the files of the library's types are taken as installed: ");

    struct RemovalTest : public EngineFixture
    {
        // This only builds a path. The folder comes into being when a test creates it or writes a
        // file below it, which is how a missing folder can be tested too.
        juce::File destination = platform.programFiles.getChildFile ("Plug-Ins");

        // Checks every box shown so far, not just the last one. A test that loops over cases must
        // therefore clear dialogs.shown before each removal, or boxes of earlier cases are counted
        // as well.
        void expectOnlyRetryPrompts (int count, const juce::String& message)
        {
            // A failed ASSERT leaves only this helper; the calling test carries on with its own
            // checks. The joined box texts show what was asked when the count is wrong.
            ASSERT_EQ ((int) dialogs.shown.size(), count) << boxes().joinIntoString ("\n");

            for (auto& box : dialogs.shown)
            {
                EXPECT_EQ (box.kind, ScriptedDialogs::Kind::yesNoCancel);
                EXPECT_EQ (box.icon, Dialogs::Icon::question);
                EXPECT_EQ (box.title, "An error has occurred");
                EXPECT_EQ (box.message, message);
                EXPECT_EQ (box.buttons, retryButtons);
            }
        }

        void expectOneInternalError (const juce::String& message)
        {
            // The count has to be settled first, because the checks below read shown[0], which
            // does not exist when no box came up.
            ASSERT_EQ ((int) dialogs.shown.size(), 1) << boxes().joinIntoString ("\n");
            EXPECT_EQ (dialogs.shown[0].kind, ScriptedDialogs::Kind::message);
            EXPECT_EQ (dialogs.shown[0].icon, Dialogs::Icon::info);
            EXPECT_EQ (dialogs.shown[0].title, "Internal Error");
            EXPECT_EQ (dialogs.shown[0].message, message);
        }
    };

    /** The library's own files: payload types, some in sub-folders, and a text file. */
    void writeLibraryFiles (const juce::File& library)
    {
        writeText (library.getChildFile ("Room.oskel"), "room");
        // The capitals matter: LibraryHoldingOnlyItsOwnFilesGoesWithItsFolders expects the whole
        // folder to go, which can only happen if file types are matched without regard to case.
        writeText (library.getChildFile ("Hall.OSKEL"), "hall");
        writeText (library.getChildFile ("Old.oskel_relocated"), "Room.oskel");
        writeText (library.getChildFile ("ReadMe.txt"), "read me");
        writeText (library.getChildFile ("Plates/Plate1.oskel"), "plate 1");
        writeText (library.getChildFile ("Plates/Plate2.oskel"), "plate 2");
        writeText (library.getChildFile ("Plates/Moved.oskel_relocated"), "Plate1.oskel");
        // Two folders down, so a removal that looked only at the top level or one level below
        // would leave files behind. All the files written here number ten, far under the limit of
        // 150 that the guard tests probe.
        writeText (library.getChildFile ("Plates/Springs/Spring.oskel"), "spring");
        writeText (library.getChildFile ("Plates/Springs/notes.txt"), "a text file of the user's own is deleted too");
        writeText (library.getChildFile ("Chambers/Chamber.oskel"), "chamber");
    }
}

//==============================================================================
TEST_F (RemovalTest, NothingThereLogsOneLineAndSucceedsWithoutAsking)
{
    destination.createDirectory();
    // Has the file type of a VST2 plug-in but another name, so a row that went by type alone would
    // wrongly find something to remove.
    writeText (destination.getChildFile ("Other.dll"), "another plug-in");

    std::vector<std::unique_ptr<PluginLocationInstaller>> rows;
    rows.push_back (makeRow<PlugLocationInstallerVST_64> (destination));
    rows.push_back (makeRow<PlugLocationInstallerVST3_64> (destination));
    rows.push_back (makeRow<PlugLocationInstallerAAX_64> (destination));
    rows.push_back (makeRow<LibraryInstaller> (destination));
    // Here even the folder is absent. The removal must still succeed, and it must not create the
    // folder on the way, which the last check of the test confirms.
    rows.push_back (makeRow<PlugLocationInstallerVST_32> (destination.getChildFile ("Missing")));

    for (auto& row : rows)
    {
        // Cleared for each row so that the comparison below sees the lines of this removal alone.
        owner->log.clear();
        EXPECT_TRUE (row->removeInstalledItem()) << row->getItemName();
        // Exactly this one line is expected. A second line, such as "Remove Single File: " or
        // "Remove Folder: ", is logged only once something has been found.
        EXPECT_EQ (owner->log, juce::StringArray { "Remove File: " + row->getInstallFile().getFullPathName() });
    }

    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
    EXPECT_EQ (filesBelow (destination), juce::StringArray { "Other.dll" });
    EXPECT_FALSE (destination.getChildFile ("Missing").exists());
}

TEST_F (RemovalTest, SingleFileIsDeletedAndItsNeighboursStay)
{
    auto row = makeRow<PlugLocationInstallerVST_64> (destination);
    const auto item = destination.getChildFile ("Oskel.dll");
    writeText (item, "old plug-in");
    // Begins with the full name of the plug-in, so a match by prefix or wildcard would delete it
    // too. The .vst3 file below shares the stem and differs only in its type.
    writeText (destination.getChildFile ("Oskel.dll.bak"), "a neighbour");
    writeText (destination.getChildFile ("Oskel.vst3"), "another format");

    EXPECT_TRUE (row->removeInstalledItem());

    EXPECT_FALSE (item.exists());
    EXPECT_EQ (filesBelow (destination), (juce::StringArray { "Oskel.dll.bak", "Oskel.vst3" }));
    EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + item.getFullPathName(),
                                                "Remove Single File: " + item.getFullPathName() }));
    EXPECT_TRUE (dialogs.shown.empty());
}

//==============================================================================
struct LockedFileCase
{
    // Also used as the name of the case's own folder, so a file left behind by one case cannot
    // affect the next.
    const char* name;
    // One entry is used per prompt, in order. An empty list stands for a dialog closed without a
    // choice, which must end like Cancel.
    std::vector<int> answers;
    int unlockAtPrompt;         // the prompt during which the host lets go of the file (0: never)
    // Tells whether the installation may go on, not whether the file is gone: Ignore gives true
    // although the file stays.
    bool expectedResult;
    int expectedPrompts;
    bool fileStays;
};

// Each Retry makes a new attempt, and a failed attempt asks again. In "retry twice, then it works"
// the first prompt leaves the lock in place, the retry fails, the second prompt releases the lock
// and the next attempt succeeds: two prompts, result true, file gone.
TEST_F (RemovalTest, LockedPluginFileAsksUntilTheUserDecides)
{
    const LockedFileCase cases[] =
    {
        { "retry after the host has closed",  { 1 },       1, true,  1, false },
        { "retry twice, then it works",       { 1, 1 },    2, true,  2, false },
        { "retry, then ignore",               { 1, 2 },    0, true,  2, true  },
        { "ignore",                           { 2 },       0, true,  1, true  },
        { "cancel",                           { 0 },       0, false, 1, true  },
        { "retry, then cancel",               { 1, 0 },    0, false, 2, true  },
        { "dialog closed",                    {},          0, false, 1, true  },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto folder = destination.getChildFile (c.name);
        auto row = makeRow<PlugLocationInstallerVST3_64> (folder);
        const auto item = folder.getChildFile ("Oskel.vst3");
        writeText (item, "plug-in in use");

        ScopedImmutable lock (item);

        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a file undeletable (no immutable attribute)";

        // Proves that the lock really holds. Without this, a file system that ignored it would let
        // the removal succeed at once, and the missing prompts would look like an error in the
        // row.
        ASSERT_FALSE (juce::File (item).deleteFile()) << "the locked file must resist deletion";

        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);
        int prompts = 0;
        // The release happens while the box is up, before the answer is acted on, as when a user
        // closes the host and then presses Retry.
        dialogs.onShow = [&] (const ScriptedDialogs::Shown&)
        {
            // Counting up before comparing makes the first prompt number 1, so an unlockAtPrompt
            // of 0 never matches.
            if (++prompts == c.unlockAtPrompt)
                lock.release();
        };

        EXPECT_EQ (row->removeInstalledItem(), c.expectedResult);
        // The callback holds references to prompts and lock, which end with this pass of the loop,
        // so it must not stay installed after the removal.
        dialogs.onShow = nullptr;

        expectOnlyRetryPrompts (c.expectedPrompts,
                                closeApps + "Could not remove/replace the file:\n" + item.getFullPathName());
        EXPECT_EQ (item.existsAsFile(), c.fileStays);

        if (c.fileStays)
        {
                // Ignore and Cancel must leave the old plug-in whole, not emptied or half
                // overwritten.
                EXPECT_EQ (item.loadFileAsString(), "plug-in in use");
        }
    }
}

//==============================================================================
TEST_F (RemovalTest, LibraryLosesItsOwnFileTypesAndKeepsTheUsersFiles)
{
    auto row = makeRow<LibraryInstaller> (destination);
    const auto library = destination.getChildFile ("Library.Oskel");
    writeLibraryFiles (library);
    // One user file lies at the top and one two folders down. The second forces the removal to
    // keep Plates and Plates/Springs while it deletes the library's own files around it.
    writeText (library.getChildFile ("My Room.wav"), "the user's own recording");
    writeText (library.getChildFile ("Plates/Springs/settings.xml"), "<user/>");

    // An installation leaves the library folder read-only; the files in it must still go, even
    // for a process that obeys the attribute.
    library.setReadOnly (true, true);
    // Root passes over permission bits, so without this the read-only folder would be no obstacle
    // and the test would prove nothing. It comes after the files are written and marked, since
    // those steps need a writable folder.
    ScopedOrdinaryPermissions ordinary;

    if (! ordinary.isActive())
        GTEST_SKIP() << "cannot make this root process obey the read-only attribute";

    // Makes sure the obstacle is real: until the attribute is cleared, a plain delete fails, so
    // the success below must come from the removal clearing it first.
    ASSERT_FALSE (library.getChildFile ("Room.oskel").deleteFile()) << "the read-only folder must resist";

    EXPECT_TRUE (row->removeInstalledItem());

    EXPECT_EQ (filesBelow (library), (juce::StringArray { "My Room.wav", "Plates/Springs/settings.xml" }));
    EXPECT_EQ (library.getChildFile ("My Room.wav").loadFileAsString(), "the user's own recording");
    // The attribute must also be gone from folders that survive, here the library itself and the
    // nested folder that still holds settings.xml.
    EXPECT_FALSE (isMarkedReadOnly (library));
    EXPECT_FALSE (isMarkedReadOnly (library.getChildFile ("Plates/Springs")));

    const auto p = library.getFullPathName();
    // No "Delete Empty Folder" line follows, because the two user files keep the library folder
    // from being empty.
    EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p, "Delete/Replace Files",
                                                noListLine + p }));
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
}

TEST_F (RemovalTest, LibraryHoldingOnlyItsOwnFilesGoesWithItsFolders)
{
    auto row = makeRow<LibraryInstaller> (destination);
    const auto library = destination.getChildFile ("Library.Oskel");
    writeLibraryFiles (library);
    // Folders without files do not count as something of the user's: they must go too, or the
    // library folder could not be removed.
    library.getChildFile ("Empty/Emptier").createDirectory();
    // The name starts with that of the library folder, so this catches a removal that compares
    // paths as plain text without minding where the folder name ends.
    writeText (destination.getChildFile ("Library.Oskel.txt"), "beside the library, not in it");
    library.setReadOnly (true, true);

    EXPECT_TRUE (row->removeInstalledItem());

    EXPECT_FALSE (library.exists());
    EXPECT_TRUE (destination.isDirectory());
    EXPECT_EQ (filesBelow (destination), juce::StringArray { "Library.Oskel.txt" });

    const auto p = library.getFullPathName();
    // The last line is what sets this case apart from a library with user files in it: once
    // nothing is left, the library folder itself is deleted and logged.
    EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p,
                                                "Delete/Replace Files", noListLine + p, "Delete Empty Folder " + p }));
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
}

// Up to 150 files of the library's types are deleted; 151 are refused with an internal error
// before the first one goes. The five .wav files tip the total over the limit in both cases, so
// the first case passes only if they are left out of the count.
TEST_F (RemovalTest, LibraryGuardCountsOnlyItsOwnFileTypes)
{
    struct Case { int ownFiles; bool expectedResult; };

    for (auto c : { Case { 150, true }, Case { 151, false } })
    {
        SCOPED_TRACE (c.ownFiles);

        const auto folder = destination.getChildFile (juce::String (c.ownFiles));
        auto row = makeRow<LibraryInstaller> (folder);
        const auto library = folder.getChildFile ("Library.Oskel");
        writeFiles (library, c.ownFiles, ".oskel");
        writeFiles (library.getChildFile ("User"), 5, ".wav");      // 155 or 156 files in all
        dialogs.shown.clear();
        owner->log.clear();

        EXPECT_EQ (row->removeInstalledItem(), c.expectedResult);

        const auto p = library.getFullPathName();

        if (c.expectedResult)
        {
            EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
            // The five .wav files are what remains of 155: all 150 of the library's own files
            // went, and the user's folder stayed.
            EXPECT_EQ (filesBelow (library).size(), 5);
        }
        else
        {
            expectOneInternalError ("Please contact support: Error Number: 57846\n" + p);
            // All 151 own files and the five .wav files are still there, so the count is made
            // before anything is deleted, not while deleting.
            EXPECT_EQ (filesBelow (library).size(), 156);
            // The log ends before the line about the missing list of installed files, which is
            // written only when the guard lets the removal go on.
            EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p, "Delete/Replace Files" }));
        }
    }
}

// A bundle is removed whole, so here the limit of 150 applies to files of any type, unlike the
// library's guard, which counts its own types only.
TEST_F (RemovalTest, BundleGuardCountsEveryFile)
{
    struct Case { int files; bool expectedResult; };

    for (auto c : { Case { 150, true }, Case { 151, false } })
    {
        SCOPED_TRACE (c.files);

        const auto folder = destination.getChildFile (juce::String (c.files));
        auto row = makeRow<PlugLocationInstallerAAX_64> (folder);
        const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
        // One fewer than the case asks for, as the hidden file below makes up the number. For 151
        // that is 150 plus 1: if hidden files were skipped, the count would be 150 and the bundle
        // would be deleted.
        writeFiles (bundle.getChildFile ("Contents"), c.files - 1, ".dat");
        writeText (bundle.getChildFile (".hidden"), "hidden files count as well");
        dialogs.shown.clear();
        owner->log.clear();

        EXPECT_EQ (row->removeInstalledItem(), c.expectedResult);

        const auto p = bundle.getFullPathName();

        if (c.expectedResult)
        {
            EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
            EXPECT_FALSE (bundle.exists());
            EXPECT_TRUE (folder.isDirectory());
        }
        else
        {
            // The number differs from the library's 57846, so the message tells which of the two
            // guards stopped the removal.
            expectOneInternalError ("Please contact support: Error Number: 82468\n" + p);
            EXPECT_EQ (filesBelow (bundle).size(), 151);
            EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p }));
        }
    }
}

TEST_F (RemovalTest, ReadOnlyBundleIsClearedAndRemoved)
{
    auto row = makeRow<PlugLocationInstallerAAX_64> (destination);
    const auto bundle = destination.getChildFile ("Oskel.aaxplugin");
    writeText (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin"), "binary");
    writeText (bundle.getChildFile ("Contents/Resources/logo.png"), "image");
    writeText (bundle.getChildFile ("desktop.ini"), "ini");
    bundle.setReadOnly (true, true);

    ScopedOrdinaryPermissions ordinary;

    if (! ordinary.isActive())
        GTEST_SKIP() << "cannot make this root process obey the read-only attribute";

    // Deleting a file needs write access to the folder it is in, so this failure shows that the
    // attribute must be cleared on nested folders and not just on the bundle.
    ASSERT_FALSE (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin").deleteFile()) << "the read-only folder must resist";

    EXPECT_TRUE (row->removeInstalledItem());

    EXPECT_FALSE (bundle.exists());
    EXPECT_TRUE (destination.isDirectory());
    const auto p = bundle.getFullPathName();
    EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p }));
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
}

// A VST3 row looks for a file, yet a folder of the same name may be there. It is then handled like
// a bundle: the log shows "Remove Folder: " in place of "Remove Single File: ", and nothing inside
// is spared.
TEST_F (RemovalTest, FolderWhereAFileWasExpectedIsRemovedWhole)
{
    auto row = makeRow<PlugLocationInstallerVST3_64> (destination);
    const auto package = destination.getChildFile ("Oskel.vst3");
    // The file inside has the same name as the folder, so a search for the name must not mistake
    // the inner file for the item to remove.
    writeText (package.getChildFile ("Contents/x86_64-win/Oskel.vst3"), "package binary");
    writeText (package.getChildFile ("Contents/Resources/moduleinfo.json"), "{}");
    writeText (destination.getChildFile ("Other.vst3"), "another plug-in");

    EXPECT_TRUE (row->removeInstalledItem());

    EXPECT_FALSE (package.exists());
    EXPECT_EQ (filesBelow (destination), juce::StringArray { "Other.vst3" });
    const auto p = package.getFullPathName();
    EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p }));
    EXPECT_TRUE (dialogs.shown.empty());
}

// The folder version of the locked file test. In "retry, then cancel" the lock is never released,
// so the retry fails and asks again, and the second answer ends the removal with false after two
// prompts.
TEST_F (RemovalTest, BundleThatCannotBeDeletedAsksUntilTheUserDecides)
{
    struct Case { const char* name; std::vector<int> answers; bool unlock; bool expectedResult; int prompts; };

    const Case cases[] =
    {
        { "retry after the host has closed", { 1 },    true,  true,  1 },
        { "ignore",                          { 2 },    false, true,  1 },
        { "retry, then cancel",              { 1, 0 }, false, false, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto folder = destination.getChildFile (c.name);
        auto row = makeRow<PlugLocationInstallerAAX_64> (folder);
        const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
        const auto binary = bundle.getChildFile ("Contents/x64/Oskel.aaxplugin");
        writeText (binary, "binary in use");
        writeText (bundle.getChildFile ("desktop.ini"), "ini");

        // Windows renames no folder while a file inside it is open: a bundle that cannot be
        // renamed stands for one whose binary a host holds.
        ScopedImmutable lock (bundle);

        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a folder unchangeable (no immutable attribute)";

        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);
        // Releases the lock at the first prompt when the case asks for it, so a single Retry is
        // enough there.
        dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { if (c.unlock) lock.release(); };

        EXPECT_EQ (row->removeInstalledItem(), c.expectedResult);
        dialogs.onShow = nullptr;

        expectOnlyRetryPrompts (c.prompts, closeApps + "Could not remove/replace the directory:\n" + bundle.getFullPathName());
        // The attribute protects only the direct entries of the bundle folder; the binary two
        // folders down could still be deleted. That it survives shows that a failed attempt does
        // not eat into the contents and leave a broken plug-in.
        EXPECT_EQ (binary.existsAsFile(), ! c.unlock);
        EXPECT_EQ (bundle.exists(), ! c.unlock);
    }
}

//==============================================================================
// A walk the user cancels has not seen every file, so it decides nothing: the folder prompt
// asks what to do, exactly as for a folder that cannot be deleted.

struct CancelledWalkCase
{
    const char* name;
    std::vector<int> answers;
    // As with a locked file, Ignore counts as success although everything stays; only Cancel gives
    // false.
    bool expectedResult;
    bool removed;       // Retry: the user has meanwhile cleared up what made the walk endless
};

static const CancelledWalkCase cancelledWalkCases[] =
{
    { "retry",  { 1 }, true,  true  },
    { "ignore", { 2 }, true,  false },
    { "cancel", { 0 }, false, false },
};

TEST_F (RemovalTest, CancelledSearchLeavesTheLibraryAndAsks)
{
    for (auto& c : cancelledWalkCases)
    {
        SCOPED_TRACE (c.name);

        const auto folder = destination.getChildFile (c.name);
        auto row = makeRow<LibraryInstaller> (folder);
        const auto library = folder.getChildFile ("Library.Oskel");
        writeLibraryFiles (library);
        // Listed before the long walk is set up and compared after it has ended, so both listings
        // see the library without it.
        const auto before = filesBelow (library);
        ScopedLongWalk longWalk (library);

        if (! longWalk.isActive())
            GTEST_SKIP() << longWalk.whyNot;

        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);
        // Only the retry case ends the long walk while the box is up, so the search started by
        // Retry can run to its end. The other cases never search again.
        dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { if (c.removed) longWalk.end(); };
        SearchCanceller canceller (1);

        EXPECT_EQ (row->removeInstalledItem(), c.expectedResult);
        dialogs.onShow = nullptr;
        // In the ignore and cancel cases the walk is still endless here, and the listing below
        // would have to go through it.
        longWalk.end();

        // Just one search was cut short. For Retry this means that the second search finished by
        // itself, so the deletion rests on a complete view of the library.
        EXPECT_EQ (canceller.getNumCancelled(), 1);
        // The prompt has the same title and buttons as for a folder that cannot be deleted, but
        // its text says that the search was cancelled.
        expectOnlyRetryPrompts (1, searchCancelledMessage (library));

        if (c.removed)
        {
            EXPECT_FALSE (library.exists());
        }
        else
        {
            EXPECT_EQ (filesBelow (library), before) << "nothing is deleted on a cancelled search";
        }
    }
}

// A bundle has no user files to spare, but its guard counts every file, and an incomplete count
// cannot show that the limit is kept. A cancelled walk must therefore stop the removal here as
// well.
TEST_F (RemovalTest, CancelledSearchLeavesTheBundleAndAsks)
{
    for (auto& c : cancelledWalkCases)
    {
        SCOPED_TRACE (c.name);

        const auto folder = destination.getChildFile (c.name);
        auto row = makeRow<PlugLocationInstallerAAX_64> (folder);
        const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
        writeText (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin"), "binary");
        ScopedLongWalk longWalk (bundle);

        if (! longWalk.isActive())
            GTEST_SKIP() << longWalk.whyNot;

        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);
        dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { if (c.removed) longWalk.end(); };
        SearchCanceller canceller (1);

        EXPECT_EQ (row->removeInstalledItem(), c.expectedResult);
        dialogs.onShow = nullptr;
        longWalk.end();

        EXPECT_EQ (canceller.getNumCancelled(), 1);
        expectOnlyRetryPrompts (1, searchCancelledMessage (bundle));
        // The bundle goes whole or not at all: gone after a Retry with the long walk ended,
        // otherwise still there with its binary.
        EXPECT_EQ (bundle.exists(), ! c.removed);

        if (! c.removed)
        {
                EXPECT_TRUE (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin").existsAsFile());
        }
    }
}

//==============================================================================
// A link inside an item leads somewhere else: what it points at is not part of the item, and a
// removal neither deletes nor changes anything there.

TEST_F (RemovalTest, LibraryRemovalLeavesWhatALinkPointsAt)
{
    auto row = makeRow<LibraryInstaller> (destination);
    const auto library = destination.getChildFile ("Library.Oskel");
    writeLibraryFiles (library);

    const auto elsewhere = platform.root.getChildFile ("Documents");
    // Has one of the library's own types, as does diary.txt, so both would be deleted if the
    // search followed the link.
    writeText (elsewhere.getChildFile ("Mine.oskel"), "kept");
    writeText (elsewhere.getChildFile ("diary.txt"), "kept");
    // The removal clears read-only attributes inside the library. This mark would be lost if that
    // step went through the link, even if no file there were deleted.
    elsewhere.getChildFile ("diary.txt").setReadOnly (true);
    // Without the link the folder outside could not be reached and the checks below would pass for
    // no reason, so a failure here ends the test.
    ASSERT_TRUE (juce::File::createSymbolicLink (library.getChildFile ("Shared"), elsewhere.getFullPathName(), true));

    EXPECT_TRUE (row->removeInstalledItem());

    EXPECT_EQ (filesBelow (elsewhere), (juce::StringArray { "diary.txt", "Mine.oskel" }));
    EXPECT_TRUE (isMarkedReadOnly (elsewhere.getChildFile ("diary.txt")));
    // Shows that the removal did its work in the library, so the files outside were not spared
    // merely because nothing was deleted.
    EXPECT_FALSE (library.getChildFile ("Room.oskel").exists());
    EXPECT_FALSE (library.getChildFile ("Plates/Springs/notes.txt").exists());
}

TEST_F (RemovalTest, BundleRemovalLeavesWhatALinkPointsAt)
{
    auto row = makeRow<PlugLocationInstallerAAX_64> (destination);
    const auto bundle = destination.getChildFile ("Oskel.aaxplugin");
    writeText (bundle.getChildFile ("Contents/x64/Oskel.aaxplugin"), "binary");

    const auto elsewhere = platform.root.getChildFile ("Shared Resources");
    writeText (elsewhere.getChildFile ("Presets/factory.preset"), "kept");
    // Marks the folder and all below it, so the checks at the end can tell whether the attribute
    // was cleared at either level behind the link.
    elsewhere.setReadOnly (true, true);
    ASSERT_TRUE (juce::File::createSymbolicLink (bundle.getChildFile ("Contents/Resources"), elsewhere.getFullPathName(), true));

    EXPECT_TRUE (row->removeInstalledItem());

    // The link goes with the bundle, as it is an entry of the bundle's own folder; only the folder
    // it points at must stay.
    EXPECT_FALSE (bundle.exists());
    EXPECT_EQ (filesBelow (elsewhere), juce::StringArray { "Presets/factory.preset" });
    EXPECT_TRUE (isMarkedReadOnly (elsewhere));
    EXPECT_TRUE (isMarkedReadOnly (elsewhere.getChildFile ("Presets/factory.preset")));
}
