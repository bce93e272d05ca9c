// The last step of a library's uninstall: the folder, once no file at all is left in it, goes
// with its empty sub-folders. Like every other step that changes the disk, a folder that stays
// is asked about and ends the run as incomplete, never as finished.

#include "PassMachine.h"

using namespace engine_test;

namespace
{
    /** The machine's file system, as Windows treats read-only entries, refusing to delete the
        given folder as many times as asked (a host or an indexer holding it open). */
    struct HeldFolderFileSystem : public FaultyFileSystem
    {
        using FaultyFileSystem::deleteRecursively;

        bool deleteRecursively (const juce::File& f, const juce::File& within) override
        {
            if (f == held && refusals > 0)
            {
                --refusals;
                return false;
            }

            return FaultyFileSystem::deleteRecursively (f, within);
        }

        juce::File held;
        int refusals = 0;
    };

    struct EmptyLibraryFolderTest : public ::testing::Test, public PassMachine
    {
        /** A library folder that holds nothing but empty sub-folders, every one read-only, as the
            installer leaves its folders and as a user who took out the files leaves it. */
        juce::File plantEmptyLibrary (const TargetWork& library)
        {
            const auto folder = library.getInstallFile();
            [&] { ASSERT_TRUE (folder.getChildFile ("Plates/Springs").createDirectory().wasOk()); }();

            for (const auto& f : { folder.getChildFile ("Plates/Springs"), folder.getChildFile ("Plates"), folder })
                [&] { ASSERT_TRUE (NativeSystem::setReadOnly (f.getParentDirectory(), f, true)); }();

            return folder;
        }
    };
}

TEST_F (EmptyLibraryFolderTest, ReadOnlyEmptyLibraryGoesAndFailingDeletionIsAskedAbout)
{
    struct Case
    {
        const char* name;
        int refusals;                   // how often the folder's deletion fails
        std::vector<int> answers;       // to the retry prompts: 1 Retry, 2 Ignore, 0 Cancel
        bool completed, gone;
        juce::StringArray notInstalled;
    };

    const Case cases[] =
    {
        { "read-only, nothing refused", 0, {},     true,  true,  {} },
        { "refused, then Retry",        1, { 1 },  true,  true,  {} },
        { "refused, Ignore",            1, { 2 },  true,  false, { "Oskel Content Library" } },
        { "refused, Cancel",            1, { 0 },  false, false, {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        HeldFolderFileSystem fs;
        fs.readOnlyBlocks = true;
        auto library = describeProductTargets (platform.root.getChildFile (c.name))[0];
        const auto folder = plantEmptyLibrary (library);
        fs.held = folder;
        fs.refusals = c.refusals;
        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);

        const auto result = run (false, { library });

        EXPECT_EQ (result.completed, c.completed);
        EXPECT_EQ (result.notInstalled, c.notInstalled);
        EXPECT_EQ (folder.exists(), ! c.gone);
        EXPECT_TRUE (library.destinationFolder.isDirectory());
        EXPECT_EQ (dialogs.shown.size(), c.answers.size()) << dialogs.titles().joinIntoString (", ");

        for (auto& shown : dialogs.shown)
        {
            EXPECT_EQ (shown.title, "An error has occurred");
            EXPECT_EQ (shown.message, closeApps + "Could not remove/replace the directory:\n" + folder.getFullPathName());
        }
    }
}
