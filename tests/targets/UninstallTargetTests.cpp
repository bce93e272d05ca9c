// Uninstalling: what an installation wrote goes, the user's files, the destination folders and
// the remembered folders stay.

#include "RowEngineSupport.h"

using namespace engine_test;

namespace
{
    // Gives each test a way to install all six kinds of row with one owner and then uninstall them
    // with fresh rows of another, as two separate runs of the wizard would.
    struct UninstallTest : public EngineFixture
    {
        // The initialiser reads platform from the base class, which is complete by the time this
        // member is built.
        juce::File programFiles64 = platform.root.getChildFile ("Program Files 64");

        // Makes the rows in a fixed order that the tests rely on: index 0 is the library and index
        // 2 the 64-bit VST row. The caller owns the rows and must let them go before the owner
        // they were made from.
        std::vector<std::unique_ptr<PluginLocationInstaller>> makeAllRows (TestOwner& o)
        {
            const auto& pf = platform.programFiles;
            std::vector<std::unique_ptr<PluginLocationInstaller>> rows;
            rows.push_back (o.make<LibraryInstaller>());
            rows.push_back (o.make<PlugLocationInstallerVST_32>());
            rows.push_back (o.make<PlugLocationInstallerVST_64>());
            rows.push_back (o.make<PlugLocationInstallerVST3_32>());
            rows.push_back (o.make<PlugLocationInstallerVST3_64>());
            rows.push_back (o.make<PlugLocationInstallerAAX_64>());

            // Entry i belongs to rows[i], so a row added above needs its folder at the same place
            // here. The 32-bit rows use programFiles and the 64-bit rows programFiles64.
            const juce::File folders[] =
            {
                platform.commonAppData.getChildFile ("Wendral/Oskel"),
                pf.getChildFile ("VSTPlugins/Wendral"),
                programFiles64.getChildFile ("VSTPlugins/Wendral"),
                pf.getChildFile ("Common Files/VST3/Wendral"),
                programFiles64.getChildFile ("Common Files/VST3/Wendral"),
                programFiles64.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Wendral"),
            };

            // The folder is set without a notification, so no listener of the chooser reacts to
            // the change.
            for (size_t i = 0; i < rows.size(); ++i)
                rows[i]->getFolderChooser().setCurrentFile (folders[i], false, juce::dontSendNotification);

            return rows;
        }

        /** Installs every row with its own owner, whose settings are then saved. */
        void installEverything()
        {
            // The owner is declared ahead of the rows, so at the end of this function the rows go
            // first and the owner after them.
            TestOwner installer (platform, makeProductZip());
            auto rows = makeAllRows (installer);

            // A failed ASSERT leaves only this helper and not the test that called it; the test is
            // marked as failed but goes on.
            for (auto& row : rows)
                ASSERT_TRUE (row->installTarget()) << row->getItemName();

            ASSERT_TRUE (dialogs.shown.empty());
        }
    };
}

TEST_F (UninstallTest, RemovesWhatWasInstalledAndKeepsEverythingElse)
{
    installEverything();

    // The files planted here lie beside the installed ones: two inside the library folder and two
    // in plug-in folders that the rows share with other products.
    const auto library = platform.commonAppData.getChildFile ("Wendral/Oskel/Library.Oskel");
    writeText (library.getChildFile ("My Room.wav"), "the user's own recording");
    writeText (library.getChildFile ("Mine/settings.xml"), "<user/>");
    writeText (platform.programFiles.getChildFile ("VSTPlugins/Wendral/Other.dll"), "another product");
    writeText (programFiles64.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Wendral/Other.aaxplugin/Contents/x64/Other.aaxplugin"), "another");

    auto rows = makeAllRows (*owner);
    std::vector<juce::File> destinations;
    std::vector<std::pair<juce::String, juce::String>> keys;

    for (auto& row : rows)
    {
        SCOPED_TRACE (row->getSettingsKeyName());
        destinations.push_back (row->getDestinationFolder());
        // Both key names are noted now because the rows no longer exist when the settings are read
        // at the end.
        keys.push_back ({ row->getInstallLocationKey(), row->getLegacyInstallLocationKey() });
        ASSERT_TRUE (row->getInstallFile().exists());
        EXPECT_EQ (row->getStatusText(), "");

        // The path is taken before the removal, to be compared with the log lines. The log is
        // emptied so that it holds this row's lines alone.
        const auto p = row->getInstallFile().getFullPathName();
        owner->log.clear();

        EXPECT_TRUE (row->uninstallTarget());

        EXPECT_EQ (row->getStatusText(), "finished");

        // There are three kinds of row: one with a file pattern logs a third line for the deletion
        // by pattern, a folder item stops after "Remove Folder", and a single file has "Remove
        // Single File" in its place.
        const auto expectedLog = row->getFilePattern().isNotEmpty()
                                     ? juce::StringArray { "Remove File: " + p, "Remove Folder: " + p, "Delete/Replace Files" }
                               : row->isFolderItem()
                                     ? juce::StringArray { "Remove File: " + p, "Remove Folder: " + p }
                                     : juce::StringArray { "Remove File: " + p, "Remove Single File: " + p };
        EXPECT_EQ (owner->log, expectedLog);
    }

    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");

    // Counting starts at 1 because the library's folder, row 0, must survive: it still holds the
    // user's two files.
    for (size_t i = 1; i < rows.size(); ++i)
        EXPECT_FALSE (rows[i]->getInstallFile().exists()) << rows[i]->getInstallFile().getFullPathName();

    // Only the planted files are left, which shows that the library's own files went and the
    // subfolder "Mine" was not taken with them.
    EXPECT_EQ (filesBelow (library), (juce::StringArray { "Mine/settings.xml", "My Room.wav" }));

    for (auto& d : destinations)
        EXPECT_TRUE (d.isDirectory()) << d.getFullPathName();

    EXPECT_TRUE (platform.programFiles.getChildFile ("VSTPlugins/Wendral/Other.dll").existsAsFile());
    EXPECT_TRUE (programFiles64.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Wendral/Other.aaxplugin/Contents/x64/Other.aaxplugin").existsAsFile());

    // The rows go before the settings are closed and read, since they were made from the owner.
    rows.clear();
    const auto settings = closeAndReadSettings();

    // Uninstalling must leave the destination under both the current and the legacy key, each with
    // the same path.
    for (size_t i = 0; i < keys.size(); ++i)
    {
        EXPECT_EQ (settings[keys[i].first], destinations[i].getFullPathName()) << keys[i].first;
        EXPECT_EQ (settings[keys[i].second], destinations[i].getFullPathName()) << keys[i].second;
    }
}

TEST_F (UninstallTest, LibraryWithoutFilesOfTheUsersGoesCompletely)
{
    installEverything();

    // A single library row is enough here, pointed at the folder that installEverything() used for
    // row 0.
    auto row = owner->make<LibraryInstaller>();
    const auto dest = platform.commonAppData.getChildFile ("Wendral/Oskel");
    row->getFolderChooser().setCurrentFile (dest, false, juce::dontSendNotification);

    EXPECT_TRUE (row->uninstallTarget());

    // With no file of the user's in it, the library folder itself goes as well, logged as an empty
    // folder, while the destination around it stays.
    EXPECT_FALSE (dest.getChildFile ("Library.Oskel").exists());
    EXPECT_TRUE (dest.isDirectory());
    EXPECT_TRUE (owner->log.contains ("Delete Empty Folder " + dest.getChildFile ("Library.Oskel").getFullPathName()));
}

TEST_F (UninstallTest, NothingInstalledStillFinishesEveryTickedRow)
{
    auto rows = makeAllRows (*owner);
    // Index 2 is the 64-bit VST row in the order of makeAllRows().
    rows[2]->getInstallToggle().setToggleState (false, juce::dontSendNotification);

    // Both a row with nothing to remove and an unticked one return true; the status text tells
    // them apart.
    for (auto& row : rows)
        EXPECT_TRUE (row->uninstallTarget());

    for (size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ (rows[i]->getStatusText(), i == 2 ? "" : "finished") << rows[i]->getSettingsKeyName();

    EXPECT_TRUE (dialogs.shown.empty());
    // Six rows less the unticked one leave five lines, so a missing item is logged once and not
    // followed by the lines of a real removal.
    EXPECT_EQ (owner->log.size(), 5) << "one line per ticked row";
}

TEST_F (UninstallTest, UntickedRowKeepsItsItem)
{
    installEverything();

    auto rows = makeAllRows (*owner);

    for (auto& row : rows)
        row->getInstallToggle().setToggleState (false, juce::dontSendNotification);

    for (auto& row : rows)
    {
        // Skipping an unticked row counts as success, so the pass would go on. The item, the empty
        // status and the empty log show that nothing was done.
        EXPECT_TRUE (row->uninstallTarget());
        EXPECT_TRUE (row->getInstallFile().exists()) << row->getItemName();
        EXPECT_EQ (row->getStatusText(), "");
    }

    EXPECT_TRUE (owner->log.isEmpty()) << owner->log.joinIntoString ("\n");
}

TEST_F (UninstallTest, PlugInInUseIsKeptOnIgnoreAndStopsThePassOnCancel)
{
    // The answers are what the scripted box returns: 2 ignores the failure and lets the row return
    // true, 0 cancels and makes it return false.
    struct Case { const char* name; std::vector<int> answers; bool expectedResult; };

    for (auto c : { Case { "ignore", { 2 }, true }, Case { "cancel", { 0 }, false } })
    {
        SCOPED_TRACE (c.name);

        // Each case has a folder named after itself, so the second does not meet the first one's
        // file.
        const auto dest = platform.programFiles.getChildFile (c.name);
        auto row = makeRow<PlugLocationInstallerVST_32> (dest);
        const auto item = dest.getChildFile ("Oskel.dll");
        writeText (item, "loaded by a host");

        // The lock lasts until the end of this pass of the loop, so the file is still held while
        // the checks below run.
        ScopedImmutable lock (item);

        // GTEST_SKIP returns from the whole test, so the second case is not tried either.
        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a file undeletable (no immutable attribute)";

        // Both cases share one dialogs object, so the first one's box has to go before the second
        // is counted.
        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);

        EXPECT_EQ (row->uninstallTarget(), c.expectedResult);

        // The whole list is compared, so exactly one box may appear, in the form title, bar,
        // message.
        EXPECT_EQ (boxes(), juce::StringArray { "An error has occurred|" + closeApps
                                                + "Could not remove/replace the file:\n" + item.getFullPathName() });
        EXPECT_TRUE (item.existsAsFile());
        EXPECT_EQ (row->getStatusText(), "") << "a removal the user skipped has not finished";
    }
}
