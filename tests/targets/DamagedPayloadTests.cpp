// A damaged payload (a flipped byte in the program image, a cut deflate stream) must never be
// installed as if it were whole: a single file is a failed write, a folder item a failed
// extraction, and what was on disk before stays as it was.

#include "RowEngineSupport.h"

using namespace engine_test;

namespace
{
    juce::MemoryBlock damaged (const juce::String& entry, int offset)
    {
        auto bytes = makeProductZip().toMemory();
        const auto start = findEntryData (bytes, entry);
        jassert (start >= 0);
        static_cast<juce::uint8*> (bytes.getData())[start + offset] ^= 0xff;
        return bytes;
    }

    struct DamagedPayloadTest : public ::testing::Test
    {
        void useArchive (juce::MemoryBlock bytes)
        {
            owner = std::make_unique<TestOwner> (platform, std::move (bytes));
        }

        TestPlatform platform;
        ScriptedDialogs dialogs;
        std::unique_ptr<TestOwner> owner;
    };
}

TEST_F (DamagedPayloadTest, DamagedSingleFileLeavesTheOldOneAndAsks)
{
    struct Case { int answer; bool result; };

    for (auto c : { Case { 2, true }, Case { 0, false } })
    {
        useArchive (damaged ("VST 64bit/Oskel.dll", 2));
        dialogs.shown.clear();

        auto row = owner->make<PlugLocationInstallerVST_64>();
        const auto folder = platform.programFiles.getChildFile ("VST64");
        row->getFolderChooser().setCurrentFile (folder, false, juce::dontSendNotification);
        writeText (folder.getChildFile ("Oskel.dll"), "the version that works");

        dialogs.answer ({ 1, c.answer });     // Retry once, then the case's answer
        EXPECT_EQ (row->installTarget(), c.result);

        ASSERT_EQ (dialogs.shown.size(), 2u);
        for (auto& shown : dialogs.shown)
        {
            EXPECT_EQ (shown.title, "An error has occurred");
            EXPECT_EQ (shown.message, "Please close all running applications. Could not create the file:\n"
                                          + folder.getChildFile ("Oskel.dll").getFullPathName());
        }

        EXPECT_EQ (folder.getChildFile ("Oskel.dll").loadFileAsString(), "the version that works");
        EXPECT_EQ (owner->log.contains ("Remove File: " + folder.getChildFile ("Oskel.dll").getFullPathName()), false);
    }
}

TEST_F (DamagedPayloadTest, DamagedFileInAFolderItemFailsTheExtraction)
{
    useArchive (damaged ("AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin", 0));
    const auto item = platform.programFiles.getChildFile ("Oskel.aaxplugin");
    ASSERT_TRUE (item.createDirectory());

    const auto result = extractArchiveFolder (owner->archive, "AAX/Oskel.aaxplugin/", item);

    ASSERT_TRUE (result.failed());
    const auto target = item.getChildFile ("Contents/x64/Oskel.aaxplugin");
    EXPECT_EQ (result.getErrorMessage(), "Could not create:\n" + target.getFullPathName());
    EXPECT_FALSE (target.exists());
}

TEST_F (DamagedPayloadTest, ExistingFileSurvivesADamagedReplacementInTheLibrary)
{
    // Through the install step, whose removal of the old library's files would come first if
    // the new ones were not staged.
    useArchive (damaged ("ContentLibrary/Hall.oskel", 1));
    auto row = owner->make<LibraryInstaller>();
    row->getFolderChooser().setCurrentFile (platform.programFiles, false, juce::dontSendNotification);
    const auto item = platform.programFiles.getChildFile ("Library.Oskel");
    writeText (item.getChildFile ("Hall.oskel"), "the old hall");
    writeText (item.getChildFile ("Room.oskel"), "the old room");

    EXPECT_TRUE (row->installTarget());
    EXPECT_EQ (dialogs.titles(), juce::StringArray ({ "Error" }));
    EXPECT_EQ (filesBelow (item), (juce::StringArray { "Hall.oskel", "Room.oskel" }));
    EXPECT_EQ (item.getChildFile ("Hall.oskel").loadFileAsString(), "the old hall");
    EXPECT_EQ (item.getChildFile ("Room.oskel").loadFileAsString(), "the old room");
    EXPECT_EQ (row->getStatusText(), "");
}
