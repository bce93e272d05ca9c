// Items in a folder that the walk does not enter (a network path: \\host\share on Windows, and
// any path that begins with two separators): what the walk has not seen may hold the user's own
// files, so nothing is counted as absent, the guard is never passed on an empty count, and the
// item stays, with an ending that says so. On Linux "//" + a local path names the same folder,
// so the case runs on a real tree.

#include "PassMachine.h"
#include "engine/FolderWalk.h"

using namespace engine_test;

namespace
{
    /** The same folder, spelt as a network path. */
    juce::File asNetworkPath (const juce::File& folder)
    {
        return juce::File ("/" + folder.getFullPathName());
    }

    struct NetworkPathTest : public ::testing::Test, public PassMachine
    {
        /** Installs the product below root (an ordinary path) and returns its targets there. */
        juce::Array<TargetWork> install (const juce::File& root, const std::vector<int>& indices)
        {
            juce::Array<TargetWork> targets;

            for (auto i : indices)
                targets.add (describeProductTargets (root)[i]);

            [&] { ASSERT_TRUE (run (true, targets).completed); ASSERT_TRUE (dialogs.shown.empty()); }();
            return targets;
        }

        juce::Array<TargetWork> spelledAsNetworkPath (const juce::File& root, const std::vector<int>& indices)
        {
            juce::Array<TargetWork> targets;

            for (auto i : indices)
                targets.add (describeProductTargets (asNetworkPath (root))[i]);

            return targets;
        }

        juce::StringArray linesStartingWith (const juce::String& start) const
        {
            juce::StringArray found;

            for (auto& line : log)
                if (line.startsWith (start))
                    found.add (line);

            return found;
        }
    };
}

TEST (FolderWalkNotWalked, ANetworkPathOrALinkIsReportedAsNotWalkedNeverAsComplete)
{
    TestPlatform machine;
    const auto folder = machine.root.getChildFile ("Walked");
    engine_test::writeText (folder.getChildFile ("Room.oskel"), "x");
    ASSERT_TRUE (folder.createSymbolicLink (machine.root.getChildFile ("Link"), true));

    struct Case { const char* name; juce::File folder; FolderWalk::Ended ended; int matches; const char* why; };

    const Case cases[] =
    {
        { "ordinary path",  folder,                                   FolderWalk::Ended::complete,  1, "" },
        { "network path",   asNetworkPath (folder),                   FolderWalk::Ended::notWalked, 0, "a network path" },
        { "link",           machine.root.getChildFile ("Link"),       FolderWalk::Ended::notWalked, 0, "a link" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<juce::File> results;
        EXPECT_EQ (FolderWalk::walk (c.folder, juce::File::findFiles, true, { "*" }, results, {}), c.ended);
        EXPECT_EQ (results.size(), c.matches);
        EXPECT_EQ (FolderWalk::whyNotWalked (c.folder), juce::String (c.why));
    }
}

TEST_F (NetworkPathTest, UninstalledLibraryKeepsTheUsersFilesOnAnOrdinaryPathAndOnANetworkPath)
{
    struct Case { const char* name; bool network; };

    for (auto c : { Case { "ordinary path", false }, Case { "network path", true } })
    {
        SCOPED_TRACE (c.name);
        const auto root = platform.root.getChildFile (c.network ? "Share" : "Local");
        const auto installed = install (root, { 0 });
        const auto library = installed[0].getInstallFile();
        writeText (library.getChildFile ("MyOwnRecording.wav"), "the user's own recording");
        writeText (library.getChildFile ("Takes/Take 1.wav"), "another of the user's");
        const auto before = treeOf (library);
        log.clearQuick();

        const auto targets = c.network ? spelledAsNetworkPath (root, { 0 }) : installed;
        const auto result = run (false, targets);

        EXPECT_TRUE (result.completed);
        EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");
        EXPECT_EQ (library.getChildFile ("MyOwnRecording.wav").loadFileAsString(), "the user's own recording");
        EXPECT_EQ (library.getChildFile ("Takes/Take 1.wav").loadFileAsString(), "another of the user's");
        EXPECT_EQ (linesStartingWith ("Delete Empty Folder"), juce::StringArray());

        if (c.network)
        {
            // Nothing was walked, so nothing is taken as gone: the library stays as it was, and
            // the ending names it among what could not be removed.
            EXPECT_EQ (treeOf (library), before);
            EXPECT_EQ (result.notInstalled, juce::StringArray { "Oskel Content Library" });
            EXPECT_EQ (linesStartingWith ("Left in place"),
                       juce::StringArray { "Left in place, not searched (a network path): "
                                           + targets[0].getInstallFile().getFullPathName() });
        }
        else
        {
            EXPECT_EQ (filesBelow (library), (juce::StringArray { "MyOwnRecording.wav", "Takes/Take 1.wav" }));
            EXPECT_TRUE (result.notInstalled.isEmpty());
        }
    }
}

TEST_F (NetworkPathTest, BundleOnANetworkPathIsNeverReplacedOrRemovedOnAnUncountedGuard)
{
    // 200 files: more than the guard lets a removal delete. Walked, the guard stops the pass
    // with its internal error; not walked, nothing may pass it either.
    const auto root = platform.root.getChildFile ("Share");
    const auto installed = install (root, { 5 });
    const auto bundle = installed[0].getInstallFile();
    ASSERT_TRUE (NativeSystem::setReadOnly (bundle.getParentDirectory(), bundle, false));
    writeFiles (bundle.getChildFile ("Someone's"), 200, ".wav");
    ASSERT_TRUE (NativeSystem::setReadOnly (bundle.getParentDirectory(), bundle, true));    // as installed
    const auto before = treeOf (bundle);

    for (const bool installing : { false, true })
    {
        SCOPED_TRACE (installing ? "update" : "uninstall");
        dialogs.shown.clear();
        log.clearQuick();

        const auto result = run (installing, spelledAsNetworkPath (root, { 5 }));

        EXPECT_TRUE (result.completed);
        EXPECT_EQ (result.notInstalled, juce::StringArray { "AAX 64bit" });
        EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");
        EXPECT_EQ (treeOf (bundle), before);
        expectNoStagingBeside (bundle);
    }
}
