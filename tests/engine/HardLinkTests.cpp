// A file at an item's place that has a second name elsewhere, in a folder that others can change:
// a standard user may have made that name for a file of someone else's, and what the installer
// would do to the item's attributes it would do to that file. Such an item is left alone, and
// the retry prompt says that it could not be replaced or removed.

#include "PassMachine.h"

#if JUCE_LINUX
 #include <sys/stat.h>
 #include <unistd.h>

using namespace engine_test;

namespace
{
    struct HardLinkTest : public ::testing::Test, public PassMachine
    {
        static struct stat statOf (const juce::File& f)
        {
            struct stat info {};
            ::lstat (f.getFullPathName().toRawUTF8(), &info);
            return info;
        }
    };
}

TEST_F (HardLinkTest, ItemWithASecondNameInAFolderOthersCanChangeIsLeftAlone)
{
    struct Case { const char* name; bool install; mode_t folderMode; bool leftAlone; };

    const Case cases[] =
    {
        { "install, folder open to all",        true,  0777,  true },
        { "uninstall, folder open to all",      false, 0777,  true },
        { "install, sticky folder open to all", true,  01777, true },
        { "install, the administrators' folder", true, 0755,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto target = describeProductTargets (platform.root.getChildFile (c.name))[1];
        const auto item = target.getInstallFile();
        ASSERT_TRUE (target.destinationFolder.createDirectory().wasOk());
        ASSERT_EQ (::chmod (target.destinationFolder.getFullPathName().toRawUTF8(), c.folderMode), 0);

        // Someone else's read-only file, outside the folder, and a second name for it at the item's place.
        const auto theirs = platform.root.getChildFile (c.name).getChildFile ("theirs.dll");
        ASSERT_TRUE (theirs.replaceWithText ("their file"));
        ASSERT_EQ (::chmod (theirs.getFullPathName().toRawUTF8(), 0444), 0);
        ASSERT_EQ (::link (theirs.getFullPathName().toRawUTF8(), item.getFullPathName().toRawUTF8()), 0);

        dialogs.shown.clear();
        dialogs.answer ({ 2 });     // "Ignore"
        const auto result = run (c.install, { target });

        EXPECT_TRUE (result.completed);
        EXPECT_EQ (theirs.loadFileAsString(), "their file");

        if (c.leftAlone)
        {
            EXPECT_EQ (statOf (theirs).st_mode & 07777, 0444u) << "their file stays read-only";
            EXPECT_EQ (statOf (item).st_ino, statOf (theirs).st_ino) << "the item's name stays where it was";
            ASSERT_EQ (dialogs.titles(), juce::StringArray { "An error has occurred" });
            EXPECT_EQ (dialogs.shown[0].message, closeApps + "Could not remove/replace the file:\n" + item.getFullPathName());
            EXPECT_EQ (result.notInstalled, juce::StringArray { "VST 32bit" });
        }
        else
        {
            EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");
            EXPECT_EQ (fileData (item), entryData (archive, target.archivePath));
            EXPECT_TRUE (result.notInstalled.isEmpty());
        }

        expectNoStagingBeside (item);
    }
}
#endif
