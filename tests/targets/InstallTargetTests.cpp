// Writing targets from the archive into a temporary "Program Files": what lands on disk, what
// is logged and remembered, and how failures and the user's answers steer the step.

#include "RowEngineSupport.h"
#include "engine/InstalledFiles.h"

using namespace engine_test;

namespace
{
    // Adds to EngineFixture a second program-files folder and helpers that build rows, compare
    // their items with the archive and note what they should remember. The rows are made from the
    // fixture's owner, so they share its log and its settings, and a test has to clear the log
    // before it compares it.
    struct InstallTest : public EngineFixture
    {
        // Both bitnesses install an Oskel.dll and an Oskel.vst3 below the same relative folders,
        // so the 64-bit rows need a root of their own or they would overwrite the 32-bit items.
        // The base class is constructed before this member, so platform.root is ready here.
        juce::File programFiles64 = platform.root.getChildFile ("Program Files 64");

        /** One row of every kind, each in the folder where the installer would put it. */
        std::vector<std::unique_ptr<PluginLocationInstaller>> makeAllRows()
        {
            const auto& pf = platform.programFiles;
            // The tests pick rows by index, so the order matters: 0 is the library, 1 and 2 are
            // VST 32 and 64, 3 and 4 are VST3 32 and 64, and 5 is AAX. A new kind belongs at the
            // end, and it also raises the settings count that the clean install expects.
            std::vector<std::unique_ptr<PluginLocationInstaller>> rows;
            rows.push_back (makeRow<LibraryInstaller> (platform.commonAppData.getChildFile ("Wendral/Oskel")));
            rows.push_back (makeRow<PlugLocationInstallerVST_32> (pf.getChildFile ("VSTPlugins/Wendral")));
            rows.push_back (makeRow<PlugLocationInstallerVST_64> (programFiles64.getChildFile ("VSTPlugins/Wendral")));
            rows.push_back (makeRow<PlugLocationInstallerVST3_32> (pf.getChildFile ("Common Files/VST3/Wendral")));
            rows.push_back (makeRow<PlugLocationInstallerVST3_64> (programFiles64.getChildFile ("Common Files/VST3/Wendral")));
            rows.push_back (makeRow<PlugLocationInstallerAAX_64> (programFiles64.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Wendral")));
            return rows;
        }

        /** Checks that the row's item holds exactly what the archive has for it. */
        void expectItemMatchesArchive (PluginLocationInstaller& row)
        {
            SCOPED_TRACE (row.getItemName() + " (" + row.getSettingsKeyName() + ")");
            const auto item = row.getInstallFile();

            // The library and the AAX bundle are folder trees and are compared as such; the other
            // items are single files and are compared byte by byte.
            if (row.isFolderItem())
            {
                expectFolderMatchesArchive (owner->archive, row.getArchivePath(), item);
            }
            else
            {
                // An ASSERT leaves only this helper, not the calling test, so a missing item is
                // reported and the caller goes on with its next row.
                ASSERT_TRUE (item.existsAsFile());
                const auto expected = entryData (owner->archive, row.getArchivePath());
                // Two empty blocks compare equal, so the archive must first be shown to hold data
                // for this row before the comparison means anything.
                ASSERT_GT (expected.getSize(), (size_t) 0);
                EXPECT_EQ (fileData (item), expected);
            }
        }

        // Plain copies of the strings, because the rows no longer exist when the settings are read
        // and compared.
        struct Remembered { juce::String key, legacyKey, folder; };

        // Has to run while the rows are alive. Each row yields one entry with both of its keys and
        // the folder that should be stored under each of them.
        std::vector<Remembered> rememberedFor (const std::vector<std::unique_ptr<PluginLocationInstaller>>& rows)
        {
            std::vector<Remembered> result;

            for (auto& row : rows)
                result.push_back ({ row->getInstallLocationKey(), row->getLegacyInstallLocationKey(),
                                    row->getDestinationFolder().getFullPathName() });

            return result;
        }
    };

    /** A VST 64-bit row whose item carries any name, to reach the guard on short names. */
    struct NamedPlugIn : public PlugLocationInstallerVST_64
    {
        // The base class is constructed before name is set, and a virtual call made during that
        // time would not reach the override below. The given name therefore counts only once the
        // row is complete.
        NamedPlugIn (TargetOwner* o, const juce::String& n) : PlugLocationInstallerVST_64 (o), name (n) {}
        juce::String getItemName() override     { return name; }
        juce::String name;
    };
}

//==============================================================================
TEST_F (InstallTest, CleanInstallWritesEveryItemAsTheArchiveHasIt)
{
    auto rows = makeAllRows();

    for (auto& row : rows)
    {
        SCOPED_TRACE (row->getSettingsKeyName());
        const auto dest = row->getDestinationFolder().getFullPathName();
        const auto item = row->getInstallFile().getFullPathName();
        // The log belongs to the owner and collects the lines of each row, while the comparison
        // below expects exactly the lines of this one.
        owner->log.clear();

        EXPECT_TRUE (row->installTarget());

        // The "Remove File" line is written even though nothing is there yet. Only an item that
        // really exists adds a further removal line, as the second run below shows.
        EXPECT_EQ (owner->log, (juce::StringArray { "Create Path: " + dest, "Remove File: " + item, "Create File: " + item }));
        EXPECT_EQ (row->getStatusText(), "finished");
    }

    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");

    // Checked in a second loop, after the whole pass, so that a later row that damaged the item of
    // an earlier one would be noticed too.
    for (auto& row : rows)
    {
        expectItemMatchesArchive (*row);

        // The attribute goes on the folder item itself, not on what is inside it.
        EXPECT_EQ (isMarkedReadOnly (row->getInstallFile()), row->isFolderItem()) << row->getItemName();
    }

    EXPECT_FALSE (isMarkedReadOnly (rows[0]->getInstallFile().getChildFile ("Room.oskel")));
    EXPECT_FALSE (isMarkedReadOnly (rows[5]->getInstallFile().getChildFile ("Contents")));

    // The content library goes into its own folder inside the chosen one.
    EXPECT_TRUE (platform.commonAppData.getChildFile ("Wendral/Oskel/Library.Oskel/ReadMe.txt").existsAsFile());
    EXPECT_FALSE (platform.commonAppData.getChildFile ("Wendral/Oskel/ReadMe.txt").exists());

    // The order counts: first copy keys and folders out of the rows, then destroy the rows, which
    // were made from the owner, and only then close and read the settings.
    const auto remembered = rememberedFor (rows);
    rows.clear();
    const auto settings = closeAndReadSettings();

    // Six rows with a current and a legacy key each give 6 x 2 = 12 entries. A smaller number
    // means that a row saved nothing or that two rows share a key; a larger one means that
    // something else was saved.
    EXPECT_EQ (settings.size(), 12) << settings.getDescription();

    for (auto& r : remembered)
    {
        EXPECT_EQ (settings[r.key], r.folder) << r.key;
        EXPECT_EQ (settings[r.legacyKey], r.folder) << r.legacyKey;
    }

    // The loop above takes the key names from the rows themselves and would pass with any
    // spelling. These two lines pin the literal names, so a renamed key, which would lose folders
    // already remembered, fails here.
    EXPECT_EQ (settings["InstallLocation_Oskel_VST_32"], platform.programFiles.getChildFile ("VSTPlugins/Wendral").getFullPathName());
    EXPECT_EQ (settings["InstallLocation_ContentLibrary"], platform.commonAppData.getChildFile ("Wendral/Oskel").getFullPathName());
}

TEST_F (InstallTest, SecondRunReplacesEveryItemWithTheSameBytes)
{
    {
        // These rows end with the inner scope, so the second pass starts with new ones and depends
        // on what is on disk and in the owner.
        auto firstRun = makeAllRows();

        for (auto& row : firstRun)
            ASSERT_TRUE (row->installTarget());
    }

    const auto library = platform.commonAppData.getChildFile ("Wendral/Oskel/Library.Oskel");
    const auto bundle = programFiles64.getChildFile ("Common Files/Avid/Audio/Plug-Ins/Wendral/Oskel.aaxplugin");
    const auto vst64 = programFiles64.getChildFile ("VSTPlugins/Wendral/Oskel.dll");
    const auto vst3_32 = platform.programFiles.getChildFile ("Common Files/VST3/Wendral/Oskel.vst3");

    // What happened to the items between the two runs.
    library.setReadOnly (false, false);
    // The library folder was left read-only by the first run, so the attribute comes off before
    // its contents are changed and goes back on further down.
    ASSERT_TRUE (library.getChildFile ("Room.oskel").deleteFile());     // one of its files lost
    writeText (library.getChildFile ("My Room.wav"), "the user's own recording");
    bundle.setReadOnly (false, false);
    // Unlike the library, the bundle is replaced as a whole: a file that the archive does not have
    // must be gone after the second run, not kept.
    writeText (bundle.getChildFile ("Contents/x64/stale.dll"), "left from an older version");
    // Both folders become read-only again before the second run, because that is the state in
    // which an installation leaves them and which the replacement has to cope with.
    bundle.setReadOnly (true, false);
    library.setReadOnly (true, false);
    // The content differs from the archive on purpose; with the same bytes, a file that was never
    // replaced would pass the check.
    writeText (vst64, "a different build");
    ASSERT_TRUE (vst3_32.deleteFile());

    auto rows = makeAllRows();
    std::vector<juce::StringArray> logs;

    for (auto& row : rows)
    {
        owner->log.clear();
        EXPECT_TRUE (row->installTarget()) << row->getItemName();
        logs.push_back (owner->log);
    }

    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");

    // Starts at 1 because the library also holds the user's recording and so cannot match the
    // archive exactly. It is checked file by file below, and the bundle has its own check after
    // this loop.
    for (size_t i = 1; i < rows.size(); ++i)
        if (! rows[i]->isFolderItem())
            expectItemMatchesArchive (*rows[i]);

    expectFolderMatchesArchive (owner->archive, "AAX/Oskel.aaxplugin/", bundle);

    // The library keeps the user's file and gets every file of its own back as in the archive.
    EXPECT_EQ (library.getChildFile ("My Room.wav").loadFileAsString(), "the user's own recording");
    EXPECT_EQ (library.getChildFile ("Room.oskel").loadFileAsString(), "room impulse response");
    // Four files of the product plus the user's one. The complete list also shows that no record
    // or temporary file is left visible inside the library.
    EXPECT_EQ (filesBelow (library), (juce::StringArray { "Hall.oskel", "My Room.wav", "Old.oskel_relocated",
                                                          "ReadMe.txt", "Room.oskel" }));
    EXPECT_TRUE (isMarkedReadOnly (library));
    EXPECT_TRUE (isMarkedReadOnly (bundle));

    const auto lib = library.getFullPathName();
    // The lines depend on what was found. An existing folder adds "Remove Folder", and the library
    // alone adds "Delete/Replace Files"; an existing single file adds "Remove Single File"
    // instead. No row logs "Create Path", because the folders are there from the first run.
    EXPECT_EQ (logs[0], (juce::StringArray { "Remove File: " + lib, "Remove Folder: " + lib,
                                             "Delete/Replace Files", "Create File: " + lib }));

    const auto dll = vst64.getFullPathName();
    EXPECT_EQ (logs[2], (juce::StringArray { "Remove File: " + dll, "Remove Single File: " + dll, "Create File: " + dll }));

    const auto vst3 = vst3_32.getFullPathName();
    // This file was deleted between the runs, so there is nothing to remove and the lines are
    // those of a clean install without "Create Path".
    EXPECT_EQ (logs[3], (juce::StringArray { "Remove File: " + vst3, "Create File: " + vst3 }));

    const auto aax = bundle.getFullPathName();
    EXPECT_EQ (logs[5], (juce::StringArray { "Remove File: " + aax, "Remove Folder: " + aax, "Create File: " + aax }));
}

// The counterpart of the user's recording in the test above: a file that the record of installed
// files lists, but the archive no longer has, is removed. Only the record tells the two kinds of
// file apart.
TEST_F (InstallTest, LibraryOfOnlyItsOwnFilesLosesWhatTheNewVersionDropped)
{
    auto row = makeRow<LibraryInstaller> (platform.programFiles.getChildFile ("Library Folder"));
    ASSERT_TRUE (row->installTarget());
    const auto library = row->getInstallFile();
    // Until it is recorded below, this file looks the same as one the user added, and the next run
    // would keep it.
    writeText (library.getChildFile ("Retired.oskel"), "no longer in the product");

    // As if an earlier version had put it there.
    const auto noLog = [] (const juce::String&) {};
    // Reads the record that the first run left, adds one entry and writes it back, so that the
    // product's other files stay listed as well.
    auto installed = InstalledFiles::readFor (library, noLog);
    ASSERT_TRUE (installed.addAsItIs (library, library.getChildFile ("Retired.oskel")));
    ASSERT_TRUE (installed.writeFor (library, noLog));

    owner->log.clear();
    EXPECT_TRUE (row->installTarget());

    const auto p = library.getFullPathName();
    // These are the same lines as in a run that keeps a user's file, so the log cannot show
    // whether the retired file went. The comparison with the archive below does that.
    EXPECT_EQ (owner->log, (juce::StringArray { "Remove File: " + p, "Remove Folder: " + p, "Delete/Replace Files",
                                                "Create File: " + p }));
    expectFolderMatchesArchive (owner->archive, "ContentLibrary/", library);
    expectNoStagingBeside (library);
}

TEST_F (InstallTest, Vst3PackageFolderIsReplacedByTheSingleFile)
{
    const auto dest = programFiles64.getChildFile ("Common Files/VST3");
    // The row's folder is the VST3 folder itself, so the path of its single file is exactly the
    // path of the package folder that is in the way.
    auto row = makeRow<PlugLocationInstallerVST3_64> (dest);
    const auto package = dest.getChildFile ("Oskel.vst3");
    writeText (package.getChildFile ("Contents/x86_64-win/Oskel.vst3"), "package from another installer");
    writeText (package.getChildFile ("Contents/Resources/Snapshots/a.png"), "image");
    package.setReadOnly (true, true);

    // By now each file and folder in the package is read-only, as the attribute was set
    // recursively, so the removal has to get past it at every level before the file can take the
    // place.
    EXPECT_TRUE (row->installTarget());

    // existsAsFile() is false for a folder, so this alone proves that the package folder is gone.
    // The ASSERT keeps the next line from reading a folder as a file.
    ASSERT_TRUE (package.existsAsFile());
    EXPECT_EQ (fileData (package), entryData (owner->archive, "VST3 64bit/Oskel.vst3"));
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
}

TEST_F (InstallTest, UntickedRowIsLeftAlone)
{
    const auto dest = platform.programFiles.getChildFile ("VSTPlugins");
    auto row = makeRow<PlugLocationInstallerVST_32> (dest);
    row->getInstallToggle().setToggleState (false, juce::dontSendNotification);

    // True means that the pass may go on, not that something was installed. A row that is switched
    // off must not stop the rows after it.
    EXPECT_TRUE (row->installTarget());

    EXPECT_FALSE (dest.exists());
    EXPECT_TRUE (owner->log.isEmpty());
    EXPECT_EQ (row->getStatusText(), "");

    row.reset();
    // Neither key of the row may be stored, or a folder that was never used would be proposed the
    // next time.
    EXPECT_EQ (closeAndReadSettings().size(), 0);
}

//==============================================================================
struct FailingWriteCase
{
    // Also the name of the case's destination folder, so it must be unique and valid as a file
    // name.
    const char* name;
    bool oldFile;
    bool lockFolder;                        // else only the old file is locked
    // One answer for each expected prompt, in order: 0 cancels the installation, 1 tries again, 2
    // ignores the error.
    std::vector<int> answers;
    juce::StringArray expectedPrompts;      // "create" for the new file's write, "replace" for the old one's
    // What installTarget() returns: true after "Ignore", false after "Cancel Installation".
    bool expectedResult;
};

TEST_F (InstallTest, FailingWriteFollowsTheUsersAnswerAndKeepsTheOldFile)
{
    // A new file that cannot be written is never installed: the old one (or none) stays, the
    // row is not finished and its folder is not remembered. "Ignore" goes on with the pass.
    const FailingWriteCase cases[] =
    {
        { "ignore",                        false, true,  { 2 },       { "create" },                    true  },
        { "retry, then ignore",            false, true,  { 1, 2 },    { "create", "create" },          true  },
        { "ignore with an old file",       true,  true,  { 2 },       { "create" },                    true  },
        { "cancel",                        false, true,  { 0 },       { "create" },                    false },
        { "retry, then cancel, old file",  true,  true,  { 1, 0 },    { "create", "create" },          false },
        { "old file in use, ignore",       true,  false, { 2 },       { "replace" },                   true  },
        { "old file in use, retry, cancel",true,  false, { 1, 0 },    { "replace", "replace" },        false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Each case gets an owner of its own, which can be destroyed at the end of the case so
        // that the settings are read back from disk.
        auto localOwner = std::make_unique<TestOwner> (platform, makeProductZip());
        const auto dest = platform.programFiles.getChildFile (c.name);
        auto row = localOwner->make<PlugLocationInstallerVST_64>();
        row->getFolderChooser().setCurrentFile (dest, false, juce::dontSendNotification);
        const auto item = dest.getChildFile ("Oskel.dll");
        // Created before the lock, for two reasons: the lock needs something to hold, and the
        // failure must come from writing the file. A folder that cannot be created has its own
        // test below.
        dest.createDirectory();

        if (c.oldFile)
            writeText (item, "old build");

        // The folder (or the old file) refuses every change, as a plug-in in use would.
        ScopedImmutable lock (c.lockFolder ? dest : item);

        // Without a working lock each write would succeed and the cases would prove nothing. The
        // skip returns from the whole test, so the remaining cases do not run either.
        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a file unchangeable (no immutable attribute)";

        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);

        EXPECT_EQ (row->installTarget(), c.expectedResult);

        // Shortens each message to one word so that it compares with the table; any other text is
        // kept whole and shows up in the failure. With a locked folder and the answers { 1, 0 },
        // the first "create" is retried, the second is cancelled, and the result is false.
        juce::StringArray prompts;

        for (auto& box : dialogs.shown)
        {
            EXPECT_EQ (box.title, "An error has occurred");

            if (box.message == closeApps + "Could not create the file:\n" + item.getFullPathName())
                prompts.add ("create");
            else if (box.message == closeApps + "Could not remove/replace the file:\n" + item.getFullPathName())
                prompts.add ("replace");
            else
                prompts.add (box.message);
        }

        EXPECT_EQ (prompts, c.expectedPrompts);
        lock.release();

        // Holds both ways: with an old file it must still be there, without one no partly written
        // new file may appear.
        EXPECT_EQ (item.existsAsFile(), c.oldFile);

        if (c.oldFile)
        {
            EXPECT_EQ (item.loadFileAsString(), "old build");
        }

        expectNoStagingBeside (item);
        // Stays empty after "Ignore" too, although installTarget() returned true then. Whether a
        // row was installed shows in its status, not in the return value.
        EXPECT_EQ (row->getStatusText(), "");

        // Taken from the row before it is destroyed, because the settings are read only after both
        // the row and its owner are gone.
        const auto key = row->getInstallLocationKey(), legacyKey = row->getLegacyInstallLocationKey();
        row.reset();
        localOwner.reset();

        juce::PropertiesFile settings (PluginSetupProperties::getSettingsFile(), PluginSetupProperties::getOptions());
        // getValue() gives an empty string for a key that is not there, so this means that the
        // folder was not remembered.
        EXPECT_EQ (settings.getValue (key), juce::String());
        EXPECT_EQ (settings.getValue (legacyKey), juce::String());
        // The next case must not find the settings of this one.
        PluginSetupProperties::getSettingsFile().deleteFile();
    }
}

TEST_F (InstallTest, FolderThatCannotBeCreatedAsksAndRetries)
{
    // "unlock" frees the folder while the question is on screen, as a user would before pressing
    // "Retry"; "prompts" is the number of questions expected.
    struct Case { const char* name; std::vector<int> answers; bool unlock; bool expectedResult; int prompts; };

    const Case cases[] =
    {
        { "retry after the folder was freed", { 1 },    true,  true,  1 },
        { "cancel",                           { 0 },    false, false, 1 },
        { "retry, then cancel",               { 1, 0 }, false, false, 2 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        const auto parent = platform.programFiles.getChildFile (c.name);
        parent.createDirectory();
        // Two levels below the locked parent, and neither level exists, so already the creation of
        // "VST3" fails.
        const auto dest = parent.getChildFile ("VST3/Wendral");
        auto row = makeRow<PlugLocationInstallerVST3_32> (dest);
        ScopedImmutable lock (parent);

        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a folder unchangeable (no immutable attribute)";

        dialogs.shown.clear();
        scriptAnswers (dialogs, c.answers);
        // Runs while the box is shown, before its answer takes effect. In the first case the lock
        // is therefore gone when the answer 1 retries, and a single prompt is enough.
        dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { if (c.unlock) lock.release(); };
        owner->log.clear();

        EXPECT_EQ (row->installTarget(), c.expectedResult);
        // The callback refers to this round's case and lock, so it must be removed before they go
        // out of scope.
        dialogs.onShow = nullptr;
        lock.release();

        ASSERT_EQ ((int) dialogs.shown.size(), c.prompts) << boxes().joinIntoString ("\n");

        for (auto& box : dialogs.shown)
        {
            const auto start = closeApps + "Could not create the directory:\n" + dest.getFullPathName() + "\n";
            EXPECT_TRUE (box.message.startsWith (start)) << box.message;
            // The reason comes from the system and its wording varies, so only its presence is
            // checked.
            EXPECT_GT (box.message.length(), start.length()) << "the reason follows the path";
            EXPECT_EQ (box.buttons, (juce::StringArray { "Retry", "Ignore", "Cancel Installation" }));
        }

        if (c.expectedResult)
        {
            EXPECT_EQ (fileData (dest.getChildFile ("Oskel.vst3")), entryData (owner->archive, "VST3 32bit/Oskel.vst3"));
            EXPECT_EQ (row->getStatusText(), "finished");
        }
        else
        {
            EXPECT_FALSE (dest.exists());
            // One line even when the user retried: a new attempt is not logged again. No "Remove
            // File" follows either, because the step ends before it touches the item.
            EXPECT_EQ (owner->log, juce::StringArray { "Create Path: " + dest.getFullPathName() });
            EXPECT_EQ (row->getStatusText(), "");
        }
    }
}

//==============================================================================
TEST_F (InstallTest, MissingSingleFileEntryIsReportedAndThePassGoesOn)
{
    ZipBuilder zip;
    zip.addFolder ("VST 64bit");
    zip.addFile ("VST 64bit/Other.dll", juce::String ("another product"));
    zip.addFolder ("VST3 64bit");
    zip.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3 64-bit binary"));
    // Replaces the fixture's owner and its archive. Rows have to be made after this line, or they
    // would belong to the owner that is destroyed here.
    owner = std::make_unique<TestOwner> (platform, zip);

    const auto vstFolder = programFiles64.getChildFile ("VSTPlugins/Wendral");
    const auto vst3Folder = programFiles64.getChildFile ("Common Files/VST3/Wendral");
    auto vst = makeRow<PlugLocationInstallerVST_64> (vstFolder);
    auto vst3 = makeRow<PlugLocationInstallerVST3_64> (vst3Folder);

    EXPECT_TRUE (vst->installTarget());
    EXPECT_TRUE (vst3->installTarget());

    // Only the row without an entry complains; the second row finds its file and installs it.
    ASSERT_EQ ((int) dialogs.shown.size(), 1);
    EXPECT_EQ (dialogs.shown[0].title, "Internal Error");
    EXPECT_EQ (dialogs.shown[0].message, "Please contact support: Error Number: 42568\n"
                                           + vstFolder.getChildFile ("Oskel.dll").getFullPathName());

    // Nothing was written for it, so it is not reported as installed.
    EXPECT_FALSE (vstFolder.getChildFile ("Oskel.dll").exists());
    EXPECT_EQ (vst->getStatusText(), "");
    EXPECT_EQ (vst3Folder.getChildFile ("Oskel.vst3").loadFileAsString(), "vst3 64-bit binary");
    EXPECT_EQ (vst3->getStatusText(), "finished");

    // Copied before the rows are destroyed; the settings are read only after that. A missing key
    // reads as an empty string.
    const auto key = vst->getInstallLocationKey(), vst3Key = vst3->getInstallLocationKey();
    vst.reset();
    vst3.reset();
    const auto settings = closeAndReadSettings();
    EXPECT_EQ (settings[key], juce::String());
    EXPECT_EQ (settings[vst3Key], vst3Folder.getFullPathName());
}

// An entry of zero bytes is a valid file and must not be taken for a missing entry, which would
// bring up the internal error of the test above.
TEST_F (InstallTest, EmptyEntryBecomesAnEmptyFile)
{
    ZipBuilder zip;
    zip.addFolder ("VST3 64bit");
    zip.addFile ("VST3 64bit/Oskel.vst3", juce::MemoryBlock());
    owner = std::make_unique<TestOwner> (platform, zip);

    const auto dest = programFiles64.getChildFile ("VST3");
    auto row = makeRow<PlugLocationInstallerVST3_64> (dest);
    // The old file has content, so a size of 0 afterwards proves that it was replaced and not just
    // left there.
    writeText (dest.getChildFile ("Oskel.vst3"), "an older, non-empty build");

    EXPECT_TRUE (row->installTarget());

    EXPECT_TRUE (dest.getChildFile ("Oskel.vst3").existsAsFile());
    EXPECT_EQ (dest.getChildFile ("Oskel.vst3").getSize(), 0);
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
}

TEST_F (InstallTest, FailedFolderExtractionIsShownOnceAndThePassGoesOn)
{
    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));
    // The archive has no entry for the folder "Halls" itself, and that makes the extraction fail
    // at this file. "Room.oskel" comes before it and "Later.oskel" after it, so both sides of the
    // failure are covered.
    zip.addFile ("ContentLibrary/Halls/Hall.oskel", juce::String ("the folder entry of Halls is missing"));
    zip.addFile ("ContentLibrary/Later.oskel", juce::String ("never reached"));
    zip.addFolder ("VST 32bit");
    zip.addFile ("VST 32bit/Oskel.dll", juce::String ("vst2 32-bit binary"));
    owner = std::make_unique<TestOwner> (platform, zip);

    auto library = makeRow<LibraryInstaller> (platform.commonAppData.getChildFile ("Wendral/Oskel"));
    auto vst = makeRow<PlugLocationInstallerVST_32> (platform.programFiles.getChildFile ("VSTPlugins"));
    const auto item = library->getInstallFile();

    EXPECT_TRUE (library->installTarget());
    EXPECT_TRUE (vst->installTarget());

    ASSERT_EQ ((int) dialogs.shown.size(), 1) << boxes().joinIntoString ("\n");
    EXPECT_EQ (dialogs.shown[0].title, "Error");
    // A single box names the library and the file that failed. "Later.oskel" is not in it, because
    // the extraction ends at the first failure.
    EXPECT_EQ (dialogs.shown[0].message, "Could not create:\n" + item.getFullPathName() + "\nCould not create:\n"
                                           + item.getChildFile ("Halls/Hall.oskel").getFullPathName());

    // Nothing of a library that could not be written whole reaches its place.
    EXPECT_FALSE (item.exists());
    // "Room.oskel" had been extracted before the failure, so what was written of it must be gone
    // as well.
    expectNoStagingBeside (item);
    EXPECT_EQ (library->getStatusText(), "");
    EXPECT_EQ (vst->getStatusText(), "finished");
    EXPECT_TRUE (platform.programFiles.getChildFile ("VSTPlugins/Oskel.dll").existsAsFile());
}

//==============================================================================
TEST_F (InstallTest, ItemNamesShorterThanThreeCharactersStopThePass)
{
    // The limit counts characters, not bytes: two characters are refused even when they take 4 or
    // 5 bytes in UTF-8.
    struct Case { juce::String name; bool tooShort; };

    const Case cases[] =
    {
        { "",                                                       true  },
        { "a",                                                      true  },
        { "ab",                                                     true  },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\xb1\xc3\xa9")),     true  },    // 2 characters, 4 bytes
        { juce::String (juce::CharPointer_UTF8 ("\xf0\x9f\x8e\x9b" "x")), true  },    // 2 characters, 5 bytes
        { "abc",                                                    false },
        { juce::String (juce::CharPointer_UTF8 ("\xc3\xb1\xc3\xa9\xc3\xbc")), false },  // 3 characters
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name.toStdString() + " (" + std::to_string (c.name.length()) + " characters)");

        // The names can be empty, and getChildFile() with an empty name gives the parent folder
        // itself. The hash gives each case a separate folder, so the checks on dest are not
        // disturbed by another case.
        const auto dest = platform.programFiles.getChildFile ("Short").getChildFile (juce::String (c.name.hashCode()));
        NamedPlugIn row (owner.get(), c.name);
        row.getFolderChooser().setCurrentFile (dest, false, juce::dontSendNotification);
        dialogs.shown.clear();
        owner->log.clear();

        const bool installed = row.installTarget();
        // Kept before the list is cleared, so that the boxes of installing and uninstalling can be
        // told apart.
        const auto installBoxes = boxes();
        dialogs.shown.clear();
        const bool uninstalled = row.uninstallTarget();
        const auto uninstallBoxes = boxes();

        if (c.tooShort)
        {
            EXPECT_FALSE (installed);
            // boxes() gives "title|message". Installing and uninstalling report different numbers,
            // so each has its own guard.
            EXPECT_EQ (installBoxes, juce::StringArray { "Internal Error|Please contact support: Error Number: 954256\n" + c.name });
            EXPECT_FALSE (uninstalled);
            EXPECT_EQ (uninstallBoxes, juce::StringArray { "Internal Error|Please contact support: Error Number: 28654\n" + c.name });
            EXPECT_FALSE (dest.exists());
            // An empty log shows that the guard comes before the first step, so no path is built
            // from such a name and no file is touched.
            EXPECT_TRUE (owner->log.isEmpty()) << owner->log.joinIntoString ("\n");
            EXPECT_EQ (row.getStatusText(), "");
        }
        else
        {
            // Long enough: the step runs (the archive has no entry of that name, which is reported
            // and passed over).
            EXPECT_TRUE (installed);
            EXPECT_EQ (installBoxes, juce::StringArray { "Internal Error|Please contact support: Error Number: 42568\n"
                                                           + dest.getChildFile (c.name).getFullPathName() });
            EXPECT_TRUE (uninstalled);
            EXPECT_TRUE (uninstallBoxes.isEmpty()) << uninstallBoxes.joinIntoString ("\n");
            EXPECT_TRUE (dest.isDirectory());
            // This status comes from uninstalling. Installing alone leaves it empty when the
            // archive has no entry, as the test of the missing entry shows.
            EXPECT_EQ (row.getStatusText(), "finished");
        }
    }
}
