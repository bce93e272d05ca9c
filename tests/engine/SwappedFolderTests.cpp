// A folder of an item swapped for a link to someone else's files at the worst moment: after the
// engine has looked at it, just before the file system acts on what lies in it. Nothing behind
// the link may be deleted, replaced or changed, in a removal, an update and a stale-entry
// clean-up alike.

#include "StagedUpdateSupport.h"
#include "engine/InstalledFiles.h"
#include "engine/Staging.h"
#include "platform/Platform.h"

using namespace staged_update_test;

namespace
{
    struct SwapCase
    {
        const char* name;
        bool update;                // false: an uninstall
        bool staleEntry;            // the swap happens in a stale staging folder beside the item
        const char* change;         // the change the swap comes before: its kind and how its path ends
        const char* swapped;        // the folder swapped, relative to the item (or the stale entry)
        bool stepFinishes;          // false: the step must not report the item done
    };

    inline void PrintTo (const SwapCase& c, std::ostream* os)   { *os << c.name; }

    const SwapCase swapCases[] =
    {
        { "removal, a folder of the library's files",   false, false, "delete */Takes/take1.oskel",    "Takes",  false },
        { "update, an old file's folder",               true,  false, "delete */Takes/take1.oskel",    "Takes",  false },
        { "update, the folder a new file moves into",   true,  false, "move */Plates/Plate.oskel",     "Plates", false },
        { "update, the library before a file moves in", true,  false, "move */Room.oskel",             "",       false },
        { "stale-entry clean-up, read-only cleared",    false, true,  "attribute */Takes/take1.oskel", "Takes",  true },
    };

    struct SwappedFolderTest : public StagedUpdateTest,
                               public ::testing::WithParamInterface<SwapCase>
    {
        /** Someone else's files, named as the item's own are, one of them read-only. */
        juce::File plantTheirFiles()
        {
            const auto folder = platform.root.getChildFile ("Someone else");
            writeText (folder.getChildFile ("take1.oskel"), "their take");
            writeText (folder.getChildFile ("Plate.oskel"), "their plate");
            writeText (folder.getChildFile ("Room.oskel"), "their room");
            folder.getChildFile ("take1.oskel").setReadOnly (true);
            return folder;
        }

        /** What someone who can write in folder's parent does: folder goes out of the way and a
            link to target takes its place. */
        void swapForLink (const juce::File& folder, const juce::File& target)
        {
            const auto parent = folder.getParentDirectory();
            const bool wasReadOnly = isMarkedReadOnly (parent);
            NativeSystem::setReadOnly (parent.getParentDirectory(), parent, false);
            const auto away = platform.root.getChildFile ("Moved away");
            ASSERT_TRUE (away.createDirectory().wasOk());
            ASSERT_TRUE (folder.moveFileTo (away.getNonexistentChildFile (folder.getFileName(), {})));
            ASSERT_TRUE (target.createSymbolicLink (folder, true));
            NativeSystem::setReadOnly (parent.getParentDirectory(), parent, wasReadOnly);
            swaps.add (folder.getFullPathName());
        }

        FaultyFileSystem fs;
        juce::StringArray swaps;
    };
}

TEST_P (SwappedFolderTest, NothingBehindTheLinkChanges)
{
    const auto& c = GetParam();
    const auto target = describeProductTargets (platform.root)[0];
    const auto item = target.getInstallFile();
    const auto elsewhere = plantTheirFiles();
    const auto before = snapshot (elsewhere);

    ASSERT_TRUE (install (v1, { target }).completed);
    addUserFiles (item);

    // A folder of the library's own file type: the removal and the update delete what is in it.
    auto home = item;

    if (c.staleEntry)
    {
        home = item.getSiblingFile (Staging::namePrefix + target.itemName + "~0badcafe");
        ASSERT_TRUE (home.createDirectory().wasOk());
    }

    // As the installer clears it: JUCE's own would let every user write there, and such a folder
    // is refused before anything in it is looked at.
    NativeSystem::setReadOnly (home.getParentDirectory(), home, false);
    writeText (home.getChildFile ("Takes/take1.oskel"), "a take of the library");

    if (c.staleEntry)
        journalAsMade ({ home });      // left by a run cut short

    // Listed as put there by the installer: only a file of its own is ever deleted.
    auto installed = InstalledFiles::readFor (item, [] (const juce::String&) {});
    ASSERT_TRUE (installed.addAsItIs (item, item.getChildFile ("Takes/take1.oskel")) || c.staleEntry);
    ASSERT_TRUE (installed.writeFor (item, [] (const juce::String&) {}));

    const auto swapped = home.getChildFile (c.swapped);
    const auto change = juce::String (c.change).replaceCharacter ('/', juce::File::getSeparatorChar());
    const auto kind = change.upToFirstOccurrenceOf (" ", true, false);
    const auto pathEnd = change.fromFirstOccurrenceOf ("*", false, false);

    fs.beforeChange = [&] (const juce::String& what)
    {
        if (swaps.isEmpty() && what.startsWith (kind) && what.endsWith (pathEnd))
            swapForLink (swapped, elsewhere);
    };

    if (c.update)
        install (v2, { target });
    else
        uninstall (v1, { target });

    fs.beforeChange = nullptr;
    ASSERT_EQ (swaps, juce::StringArray (swapped.getFullPathName())) << "the swap happened where it should";
    EXPECT_EQ (snapshot (elsewhere), before) << "nothing behind the link changed";
    EXPECT_EQ (listener.outcomes[0] == StepOutcome::finished, c.stepFinishes) << "no refusal reported as success";
}

INSTANTIATE_TEST_SUITE_P (Swaps, SwappedFolderTest, ::testing::ValuesIn (swapCases));
