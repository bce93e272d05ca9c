// The folder walk behind every search: what it reports while it walks (the number the search
// window shows) and where a request to stop takes effect.

#include "EngineTestSupport.h"
#include "engine/FolderWalk.h"

namespace
{
    struct WalkCase
    {
        const char* name;
        int files;
        int stopAtCall;                     // the call whose answer is "stop"; -1: never
        std::vector<int> expectedCounts;    // what each call is told, in order
        int expectedMatches;
        bool expectedComplete;
    };

    class FolderWalkTest : public ::testing::TestWithParam<WalkCase> {};
}

TEST_P (FolderWalkTest, ReportsTheEntriesExaminedBeforeEachOneAndStopsAfterTheEntryAtHand)
{
    const auto& c = GetParam();
    TestPlatform machine;
    const auto folder = machine.root.getChildFile ("Walked");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    for (int i = 0; i < c.files; ++i)
        engine_test::writeText (folder.getChildFile ("f" + juce::String (i) + ".oskel"), "x");

    std::vector<int> counts;
    juce::Array<juce::File> results;
    const bool complete = FolderWalk::Ended::complete == FolderWalk::walk (folder, juce::File::findFiles, false, { "*.OSKEL" }, results,
                                            [&] (int count)
                                            {
                                                counts.push_back (count);
                                                return (int) counts.size() - 1 != c.stopAtCall;
                                            });

    EXPECT_EQ (counts, c.expectedCounts);
    EXPECT_EQ (results.size(), c.expectedMatches);
    EXPECT_EQ (complete, c.expectedComplete);
}

INSTANTIATE_TEST_SUITE_P (Walks, FolderWalkTest, ::testing::Values (
    //         name          files  stop  counts         matches  complete
    WalkCase { "Empty",          0,   -1, {},                  0, true  },
    WalkCase { "OneEntry",       1,   -1, { 0 },               1, true  },
    WalkCase { "ThreeEntries",   3,   -1, { 0, 1, 2 },         3, true  },
    WalkCase { "StopAtFirst",    3,    0, { 0 },               1, false },
    WalkCase { "StopAtSecond",   3,    1, { 0, 1 },            2, false }),
    [] (const auto& param) { return std::string (param.param.name); });
