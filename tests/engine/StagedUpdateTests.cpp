// Updating an installation: whatever fails, and wherever a pass is cut short, every file of every
// item is its old or its new version, never missing, short or mixed. These tests drive the
// engine's steps and passes directly, without any window.

#include "StagedUpdateSupport.h"

using namespace staged_update_test;

//==============================================================================
TEST_F (StagedUpdateTest, CleanUpdateLeavesEveryItemAsTheNewVersionAndNothingBeside)
{
    // Every product target is described below the test's own root, and both installs use this same
    // list, so the second pass meets the files the first one left.
    const auto targets = describeProductTargets (platform.root);
    ASSERT_TRUE (install (v1, targets).completed);
    // The user's own files go into target 0, the content library, between the two installs, so the
    // update has to work around them in a folder it replaces.
    addUserFiles (targets[0].getInstallFile());

    const auto result = install (v2, targets);

    EXPECT_TRUE (result.completed);
    EXPECT_EQ (result.notInstalled, juce::StringArray());
    EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");

    for (int i = 0; i < targets.size(); ++i)
    {
        const auto& t = targets.getReference (i);
        SCOPED_TRACE (t.displayName);
        const auto item = t.getInstallFile();
        expectNoStagingBeside (item);
        EXPECT_EQ (listener.outcomes[i], StepOutcome::finished);

        // An item that is a single file needs only a byte comparison with its archive entry; the
        // read-only and folder checks below are for folder items.
        if (! t.folderItem)
        {
            EXPECT_EQ (fileData (item), entryData (v2.archive, t.archivePath));
            continue;
        }

        // Checked before anything is cleared, because the branch below takes the read-only mark
        // off again to get at the folder's contents.
        EXPECT_TRUE (isMarkedReadOnly (item));
        if (t.filePattern.isNotEmpty())
        {
            expectUserFilesAsTheyWere (item);
            // Only the folder's own mark is cleared, not those of its contents: where deleting an
            // entry needs write access to its folder, the deletions below would otherwise fail.
            item.setReadOnly (false, false);

            for (const auto& name : userFiles)
                item.getChildFile (name).deleteFile();

            // deleteFile removes a folder only when it is empty, so this has to follow the loop.
            // With the user's entries gone, the comparison below is left with what came from the
            // archive.
            item.getChildFile ("My IRs").deleteFile();
        }

        expectFolderMatchesArchive (v2.archive, t.archivePath, item);
    }
}

//==============================================================================
struct BrokenUpdateCase
{
    // Serves as the printed parameter and, through brokenUpdateName, as part of the test's name,
    // so it has to stay unique after spaces and commas become underscores.
    const char* name;
    int target;             // 0: the content library, 5: the AAX bundle
    // Has to lie inside the archive folder of the chosen target; damage elsewhere would not make
    // that target's update fail.
    const char* damagedEntry;   // null: the update holds a name that cannot be created instead
};

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of the struct.
// Without it a failure would show the parameter as raw bytes.
inline void PrintTo (const BrokenUpdateCase& c, std::ostream* os)   { *os << c.name; }

struct BrokenFolderUpdateTest : public StagedUpdateTest,
                                public ::testing::WithParamInterface<BrokenUpdateCase> {};

TEST_P (BrokenFolderUpdateTest, LeavesTheOldItemByteForByteAndSaysSo)
{
    const auto& c = GetParam();
    const auto target = describeProductTargets (platform.root)[c.target];
    const auto item = target.getInstallFile();
    // The target is installed alone, so it is number 0 in the listener's outcomes whatever its
    // index in the product's list.
    ASSERT_TRUE (install (v1, { target }).completed);

    if (target.filePattern.isNotEmpty())
        addUserFiles (item);

    // Set after the first install, so that the check below can tell whether the failed update
    // wrote a location of its own.
    properties.setValue (target.installLocationKey, "remembered before");
    // Taken once the user's files are in place, so they too are part of what must be unchanged
    // byte for byte.
    const auto before = snapshot (item);
    // Drops the lines of the first install; the check for "Remove File" at the end must see those
    // of the update alone.
    log.clear();

    const Version broken (c.damagedEntry != nullptr ? makeDamagedUpdate (c.damagedEntry) : makeUpdateZip (true).toMemory());
    const auto result = install (broken, { target });

    EXPECT_TRUE (result.completed) << "the pass goes on with the next target";
    EXPECT_EQ (result.notInstalled, juce::StringArray { target.displayName });
    EXPECT_EQ (listener.outcomes[0], StepOutcome::notInstalled);

    EXPECT_EQ (snapshot (item), before);
    expectNoStagingBeside (item);
    EXPECT_EQ (properties.getValue (target.installLocationKey, {}), "remembered before");

    ASSERT_EQ ((int) dialogs.shown.size(), 1) << dialogs.titles().joinIntoString (", ");
    EXPECT_EQ (dialogs.shown[0].title, "Error");
    EXPECT_TRUE (dialogs.shown[0].message.startsWith ("Could not create:\n" + item.getFullPathName() + "\n"))
        << dialogs.shown[0].message;
    EXPECT_FALSE (dialogs.shown[0].message.contains (".pluginsetup~")) << "the user is told about the item, not the staging";

    // Nothing of the old item was touched, so nothing of its removal is logged.
    EXPECT_FALSE (log.contains ("Remove File: " + item.getFullPathName()));
}

const BrokenUpdateCase brokenUpdateCases[] =
{
    { "library, first file damaged",   0, "ContentLibrary/Room.oskel" },
    { "library, middle file damaged",  0, "ContentLibrary/Plates/Plate.oskel" },
    { "library, last file damaged",    0, "ContentLibrary/Spring.oskel" },
    { "library, refused name",         0, nullptr },
    { "bundle, first file damaged",    5, "AAX/Oskel.aaxplugin/Contents/Resources/Info.txt" },
    { "bundle, middle file damaged",   5, "AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin" },
    { "bundle, last file damaged",     5, "AAX/Oskel.aaxplugin/desktop.ini" },
    { "bundle, refused name",          5, nullptr },
};

// GoogleTest accepts only letters, digits and underscores here: "library, first file damaged"
// becomes "library__first_file_damaged", the comma and the space giving one underscore each.
std::string brokenUpdateName (const ::testing::TestParamInfo<BrokenUpdateCase>& c)
{
    return juce::String (c.param.name).replaceCharacters (" ,", "__").toStdString();
}

INSTANTIATE_TEST_SUITE_P (Updates, BrokenFolderUpdateTest, ::testing::ValuesIn (brokenUpdateCases), brokenUpdateName);

//==============================================================================
TEST_F (StagedUpdateTest, FolderItemThatCannotBeStagedFollowsTheUsersAnswer)
{
    // The answer is 2 for ignore and 0 for cancel. Ignoring lets the pass complete and lists the
    // target as not installed; cancelling ends it uncompleted, with that list empty.
    struct Case { const char* name; int target; int answer; bool completed; };

    const Case cases[] =
    {
        { "library, ignore", 0, 2, true },
        { "library, cancel", 0, 0, false },
        { "bundle, ignore",  5, 2, true },
        { "bundle, cancel",  5, 0, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case gets a root named after it, so no case starts from what an earlier one
        // installed.
        const auto target = describeProductTargets (platform.root.getChildFile (c.name))[c.target];
        const auto item = target.getInstallFile();
        ASSERT_TRUE (install (v1, { target }).completed);
        const auto before = snapshot (item);

        // The destination folder takes nothing new, as a folder on a disk gone read-only would.
        ScopedImmutable lock (target.destinationFolder);

        // Skipping returns from the whole test, not just from this round of the loop.
        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a folder unchangeable (no immutable attribute)";

        // The dialogs are shared by all the cases, and exactly one is expected per case.
        dialogs.shown.clear();
        dialogs.answer ({ c.answer });
        const auto result = install (v2, { target });
        lock.release();

        EXPECT_EQ (result.completed, c.completed);
        EXPECT_EQ (result.notInstalled, c.completed ? juce::StringArray { target.displayName } : juce::StringArray());
        EXPECT_EQ (snapshot (item), before);
        expectNoStagingBeside (item);

        ASSERT_EQ ((int) dialogs.shown.size(), 1);
        EXPECT_TRUE (dialogs.shown[0].message.startsWith (closeApps + "Could not create the directory:\n"
                                                          + item.getFullPathName() + "\n")) << dialogs.shown[0].message;
    }
}

//==============================================================================
TEST_F (StagedUpdateTest, InterruptedRunIsClearedUpByTheNextOne)
{
    auto targets = describeProductTargets (platform.root);
    ASSERT_TRUE (install (v1, targets).completed);

    const auto library = targets[0].getInstallFile(), vst = targets[2].getInstallFile(), bundle = targets[5].getInstallFile();
    // Taken before the bundle is moved aside below, as this is the state the recovery has to bring
    // back.
    const auto bundleBefore = snapshot (bundle);

    // What a run killed at three different moments leaves: a temporary file half written, a
    // staging folder (with a read-only file in it), and the old bundle set aside with a new one
    // staged but not yet moved in.
    writeText (vst.getSiblingFile (".pluginsetup~Oskel.dll~0badf00d"), "half a plug-");
    const auto staging = library.getSiblingFile (".pluginsetup~Library.Oskel~12345678");
    writeText (staging.getChildFile ("Plates/Plate.oskel"), "plate");
    staging.getChildFile ("Plates/Plate.oskel").setReadOnly (true, false);
    ASSERT_TRUE (bundle.moveFileTo (bundle.getSiblingFile (".pluginsetup~Oskel.aaxplugin~cafef00d.old")));
    writeText (bundle.getSiblingFile (".pluginsetup~Oskel.aaxplugin~11111111/desktop.ini"), "desktop v2");
    // Has to come after all four entries exist: the journal holds each with its identity, and the
    // clean-up leaves alone an entry whose identity differs.
    journalAsMade ({ vst.getSiblingFile (".pluginsetup~Oskel.dll~0badf00d"), staging,
                     bundle.getSiblingFile (".pluginsetup~Oskel.aaxplugin~cafef00d.old"),
                     bundle.getSiblingFile (".pluginsetup~Oskel.aaxplugin~11111111") });

    // The next update: its bundle is damaged, so the bundle must be the old one, put back.
    const Version broken (makeDamagedUpdate ("AAX/Oskel.aaxplugin/desktop.ini"));
    const auto result = install (broken, targets);

    EXPECT_EQ (result.notInstalled, juce::StringArray { "AAX 64bit" });
    EXPECT_EQ (snapshot (bundle), bundleBefore);
    // Only the bundle's entry is damaged in the broken archive, so the plug-in is still updated
    // and matches the intact v2.
    EXPECT_EQ (fileData (vst), entryData (v2.archive, "VST 64bit/Oskel.dll"));

    for (auto& t : targets)
        expectNoStagingBeside (t.getInstallFile());

    // An uninstall clears up too.
    writeText (vst.getSiblingFile (".pluginsetup~Oskel.dll~feedf00d"), "half a plug-");
    journalAsMade ({ vst.getSiblingFile (".pluginsetup~Oskel.dll~feedf00d") });
    ASSERT_TRUE (uninstall (v2, targets).completed);
    EXPECT_FALSE (vst.exists());
    expectNoStagingBeside (vst);
}
