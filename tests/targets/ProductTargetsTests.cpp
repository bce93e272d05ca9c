// The engine's tests take product Oskel's targets from a written-out list
// (tests/support/ProductTargets.h); it must stay what the rows themselves describe.

#include <gtest/gtest.h>

#include "TargetTestSupport.h"
#include "support/ProductTargets.h"

using namespace target_test;

// Each kind of row is built on the same test machine, pointed at the folder from the list and
// asked to describe itself. The answer is compared field by field with the entry at the same
// index, so the order of the list counts as well as its content.
TEST (ProductTargets, TheEnginesListIsWhatEachRowDescribes)
{
    TestPlatform machine;
    TestOwner owner (machine, makeProductZip());
    const auto listed = describeProductTargets (machine.root);

    // The rows in the order of a pass.
    const Kind kinds[] = { Kind::library, Kind::vst2_32, Kind::vst2_64, Kind::vst3_32, Kind::vst3_64, Kind::aax64 };
    // This must stop the test rather than just fail it: the loop runs to the size of the list and
    // would read past the end of kinds if the list were longer.
    ASSERT_EQ (listed.size(), (int) std::size (kinds));

    for (int i = 0; i < listed.size(); ++i)
    {
        const auto& expected = listed.getReference (i);
        auto row = makeRow (owner, kinds[i]);
        // The folder is fed in from the list, so the destinationFolder check below shows only that
        // describe() hands back the chosen folder, not that the row would pick it by itself.
        row->getFolderChooser().setCurrentFile (expected.destinationFolder, false, juce::dontSendNotification);
        const auto described = row->describe();
        SCOPED_TRACE (kindName (kinds[i]));

        EXPECT_EQ (described.displayName, expected.displayName);
        EXPECT_EQ (described.itemName, expected.itemName);
        EXPECT_EQ (described.archivePath, expected.archivePath);
        EXPECT_EQ (described.filePattern, expected.filePattern);
        EXPECT_EQ (described.folderItem, expected.folderItem);
        EXPECT_EQ (described.ticked, expected.ticked);
        EXPECT_EQ (described.is64Bit, expected.is64Bit);
        EXPECT_EQ (described.destinationFolder, expected.destinationFolder);
        EXPECT_EQ (described.installLocationKey, expected.installLocationKey);
        EXPECT_EQ (described.legacyInstallLocationKey, expected.legacyInstallLocationKey);
    }
}
