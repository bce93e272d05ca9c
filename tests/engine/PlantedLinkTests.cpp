// Links that someone else planted where the installer works: at an item's place, inside an item,
// and beside it with a staging name. None of them may lead a pass to delete or write anything
// outside the product's own items.

#include "PassMachine.h"
#include "engine/Staging.h"

using namespace engine_test;

namespace
{
    struct PlantedLinkTest : public ::testing::Test, public PassMachine
    {
        /** Someone else's files, with every type the library's pattern names, in a folder of
            their own for each case. */
        juce::File plantTheirFiles (const juce::String& caseName)
        {
            const auto folder = platform.root.getChildFile ("Someone else").getChildFile (caseName);
            writeText (folder.getChildFile ("thesis.txt"), "a thesis");
            writeText (folder.getChildFile ("take1.oskel"), "a take");
            writeText (folder.getChildFile ("notes/todo.txt"), "to do");
            writeText (folder.getChildFile ("mix.oskel_relocated"), "take1.oskel");
            return folder;
        }
    };
}

//==============================================================================
TEST_F (PlantedLinkTest, LinkAtAnItemsPlaceIsRemovedItselfAndNothingBehindItIsTouched)
{
    struct Case { const char* name; int target; bool install; const char* linkTo; };

    const Case cases[] =
    {
        { "library, uninstall",     0, false, "" },
        { "library, install",       0, true,  "" },
        { "AAX bundle, uninstall",  5, false, "" },
        { "AAX bundle, install",    5, true,  "" },
        { "VST3 folder, uninstall", 4, false, "" },
        { "VST3 file, uninstall",   4, false, "thesis.txt" },
        { "VST3 file, install",     4, true,  "thesis.txt" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto elsewhere = plantTheirFiles (c.name);
        const auto before = treeOf (elsewhere);
        auto target = describeProductTargets (platform.root.getChildFile (c.name))[c.target];
        const auto item = target.getInstallFile();
        ASSERT_TRUE (target.destinationFolder.createDirectory().wasOk());
        ASSERT_TRUE (elsewhere.getChildFile (c.linkTo).createSymbolicLink (item, true));
        dialogs.shown.clear();

        const auto result = run (c.install, { target });

        EXPECT_TRUE (result.completed);
        EXPECT_EQ (treeOf (elsewhere), before) << "nothing behind the link is deleted or written";
        EXPECT_EQ (elsewhere.getChildFile ("thesis.txt").loadFileAsString(), "a thesis");
        // A library behind a link may hold the user's files: an update leaves it alone and says so.
        if (c.install && target.filePattern.isNotEmpty())
        {
            EXPECT_TRUE (item.isSymbolicLink());
            EXPECT_EQ (dialogs.titles(), juce::StringArray { "Folder not used" });
            EXPECT_EQ (result.notInstalled, juce::StringArray { target.displayName });
            continue;
        }

        EXPECT_FALSE (item.isSymbolicLink()) << "the link itself goes";
        EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");

        if (c.install)
        {
            EXPECT_TRUE (result.notInstalled.isEmpty());

            if (target.folderItem)
                expectFolderMatchesArchive (archive, target.archivePath, item);
            else
                EXPECT_EQ (fileData (item), entryData (archive, target.archivePath));
        }
        else
        {
            EXPECT_FALSE (item.exists());
        }
    }
}

TEST_F (PlantedLinkTest, LinkInsideAnItemIsNeitherCountedNorEntered)
{
    // 200 files behind a link in the library would trip the 150-file guard if they were counted;
    // behind one in the bundle they would go with it if the removal entered it.
    for (const int index : { 0, 5 })
    {
        auto target = describeProductTargets (platform.root)[index];
        SCOPED_TRACE (target.displayName);
        const auto elsewhere = plantTheirFiles (target.displayName);
        writeFiles (elsewhere.getChildFile ("many"), 200, ".oskel");
        const auto before = treeOf (elsewhere);
        ASSERT_TRUE (run (true, { target }).completed);

        const auto item = target.getInstallFile();
        // As the installer clears it: JUCE's own would let every user write there, and such a
        // folder is refused.
        ASSERT_TRUE (NativeSystem::setReadOnly (item.getParentDirectory(), item, false));
        ASSERT_TRUE (elsewhere.createSymbolicLink (item.getChildFile ("Shared"), true));
        dialogs.shown.clear();

        EXPECT_TRUE (run (false, { target }).completed);

        EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");
        EXPECT_FALSE (item.exists());
        EXPECT_EQ (treeOf (elsewhere), before);
    }
}

TEST_F (PlantedLinkTest, PlantedStagingEntriesNeverBecomeTheItem)
{
    // A set-aside name and a staging name beside a missing plug-in file and a missing bundle,
    // both links to someone else's folder: the next pass neither moves them into the item's
    // place nor deletes through them.
    for (const int index : { 4, 5 })
    {
        auto target = describeProductTargets (platform.root)[index];
        SCOPED_TRACE (target.displayName);
        const auto elsewhere = plantTheirFiles (target.displayName);
        const auto before = treeOf (elsewhere);
        const auto item = target.getInstallFile();
        ASSERT_TRUE (target.destinationFolder.createDirectory().wasOk());

        const auto aside = item.getSiblingFile (Staging::namePrefix + target.itemName + "~0badf00d.old");
        const auto staging = item.getSiblingFile (Staging::namePrefix + target.itemName + "~12345678");
        ASSERT_TRUE (elsewhere.createSymbolicLink (aside, true));
        ASSERT_TRUE (elsewhere.createSymbolicLink (staging, true));
        log.clear();

        EXPECT_TRUE (run (false, { target }).completed);

        EXPECT_FALSE (item.exists()) << "the planted entry did not become the item";
        EXPECT_FALSE (item.isSymbolicLink());
        EXPECT_EQ (treeOf (elsewhere), before);
        EXPECT_TRUE (aside.isSymbolicLink() && staging.isSymbolicLink()) << "left alone";
        EXPECT_TRUE (log.contains ("Left alone, a link: " + aside.getFullPathName())) << log.joinIntoString ("\n");
    }
}
