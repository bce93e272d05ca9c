// The clean-up after a run cut short acts only on the staging entries the journal holds with the
// identity they have now: a name alone, planted or left by someone else, moves and deletes nothing.

#include "StagedUpdateSupport.h"
#include "engine/Staging.h"
#include "engine/StagingJournal.h"
#include <sys/stat.h>

using namespace staged_update_test;

namespace
{
    struct StagingJournalTest : public StagedUpdateTest
    {
        std::function<void (const juce::String&)> toLog = [this] (const juce::String& line) { log.add (line); };

        /** What the preparation does before the rows are shown: the recovery in every folder the
            journal names, then each row's clean-up beside its item. */
        void prepare (const juce::Array<TargetWork>& targets)
        {
            Staging::recoverJournaled (toLog);

            for (auto& t : targets)
                Staging::removeStale (t.getInstallFile(), toLog);
        }

        /** The AAX target alone, in its own folder below the test's root. */
        juce::Array<TargetWork> bundleIn (const juce::String& name)
        {
            juce::Array<TargetWork> one;
            one.add (describeProductTargets (platform.root.getChildFile (name))[5]);
            return one;
        }

        /** The update of targets by a pass that dies just after the old bundle is moved aside,
            where the system swaps nothing in one step. The aside's name, or none. */
        juce::File updateKilledAtTheAside (const juce::Array<TargetWork>& targets)
        {
            FaultyFileSystem fs;
            fs.canExchange = false;
            const auto item = targets[0].getInstallFile();
            fs.beforeChange = [&] (const juce::String& what)
            {
                if (what == "move " + item.getFullPathName())
                    fs.dieAfter = fs.changes;
            };

            try                         { install (v2, targets); }
            catch (const DiedMidway&)   { return Staging::findSetAside (item); }

            return {};
        }

        std::map<juce::String, juce::String> treeOf (const juce::File& folder) const
        {
            std::map<juce::String, juce::String> tree;

            for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
                tree[e.getFile().getRelativePathFrom (folder)] = e.getFile().isDirectory() ? "folder" : e.getFile().loadFileAsString();

            return tree;
        }
    };
}

//==============================================================================
TEST_F (StagingJournalTest, AUsersFolderRenamedToAStagingNameSurvivesThePreparationAndTheInstall)
{
    // Another vendor's tree, given a staging name of the VST item (and of an old one set aside,
    // with no item in its place) in a folder only the administrators can change.
    for (const auto* suffix : { "", ".old" })
    {
        SCOPED_TRACE (juce::String ("suffix \"") + suffix + "\"");
        const auto targets = describeProductTargets (platform.root.getChildFile (juce::String ("renamed") + suffix));
        const auto item = targets[2].getInstallFile();
        const auto theirs = item.getSiblingFile (Staging::namePrefix + "Oskel.dll~00000000" + suffix);
        writeText (theirs.getChildFile ("Vendor/plugin.dll"), "another vendor's plug-in");
        writeText (theirs.getChildFile ("Vendor/presets/a.preset"), "a preset");
        const auto before = treeOf (theirs);
        log.clear();

        prepare (targets);
        EXPECT_TRUE (log.contains ("Left alone, not made by this installer: " + theirs.getFullPathName()))
            << log.joinIntoString ("\n");
        EXPECT_FALSE (item.exists()) << "nothing of another's is put in the item's place";

        const auto result = install (v1, targets);
        EXPECT_TRUE (result.completed && result.notInstalled.isEmpty()) << log.joinIntoString ("\n");
        EXPECT_EQ (fileData (item), entryData (v1.archive, targets[2].archivePath));
        EXPECT_EQ (treeOf (theirs), before);
    }
}

TEST_F (StagingJournalTest, AJournaledEntryMadeAgainBySomeoneElseIsLeftAlone)
{
    const auto targets = bundleIn ("remade");
    ASSERT_TRUE (install (v1, targets).completed);
    const auto item = targets[0].getInstallFile();

    const auto aside = updateKilledAtTheAside (targets);
    ASSERT_NE (aside, juce::File()) << "the old bundle waits, journaled, beside its place";

    // Deleted and made again under the same name: the journal's record no longer names it.
    ASSERT_TRUE (aside.deleteRecursively());
    writeText (aside.getChildFile ("Contents/x64/Oskel.aaxplugin"), "someone else's");
    EXPECT_EQ (Staging::findSetAside (item), juce::File()) << "not offered as ours to put back";
    log.clear();

    prepare (targets);

    EXPECT_FALSE (item.exists()) << "what is there now is not the old bundle";
    EXPECT_EQ (aside.getChildFile ("Contents/x64/Oskel.aaxplugin").loadFileAsString(), "someone else's");
    EXPECT_TRUE (log.contains ("Left alone, not made by this installer: " + aside.getFullPathName()))
        << log.joinIntoString ("\n");

    // Forgotten: a later run neither acts on it nor names it as its own again.
    log.clear();
    Staging::recoverJournaled (toLog);
    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString ("\n");
    EXPECT_TRUE (aside.isDirectory());
}

TEST_F (StagingJournalTest, TheNextRunPutsBackAnOldItemInAFolderNoRowProposes)
{
    const auto targets = bundleIn ("chosen once");
    ASSERT_TRUE (install (v1, targets).completed);
    const auto item = targets[0].getInstallFile();
    ASSERT_NE (updateKilledAtTheAside (targets), juce::File());
    ASSERT_FALSE (item.exists());

    // The rows look elsewhere: only the journal knows this folder.
    log.clear();
    Staging::recoverJournaled (toLog);

    ASSERT_TRUE (item.isDirectory()) << log.joinIntoString ("\n");
    EXPECT_EQ (fileData (item.getChildFile ("Contents/x64/Oskel.aaxplugin")),
               entryData (v1.archive, "AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin"));
    expectNoStagingBeside (item);
    EXPECT_EQ (StagingJournal::read (toLog).size(), 0u) << "what was put back is forgotten";
}

TEST_F (StagingJournalTest, ADamagedJournalDeletesNothing)
{
    // A staging folder of ours, left by a run cut short, and a journal that names it with its
    // identity but that the installer could not have written as it is.
    struct Case { const char* name; std::function<juce::String (const juce::String& goodLine)> journal; };
    static const juce::String head ("PluginSetup staging journal 2\n");

    const Case cases[] =
    {
        { "wrong header",      [] (auto& line) { return "PluginSetup staging journal 9\n" + line; } },
        { "no final newline",  [] (auto& line) { return head + line.trimEnd(); } },
        { "bad identity",      [] (auto& line) { return head + line + "xyz 12 0 /tmp/.pluginsetup~a~00000000\n"; } },
        { "half an identity",  [] (auto& line) { return head + line + "1 2 - /tmp/.pluginsetup~a~00000000\n"; } },
        { "relative path",     [] (auto& line) { return head + line + "- - - .pluginsetup~a~00000000\n"; } },
        { "not a staging name",[] (auto& line) { return head + line + "1 2 3 /etc\n"; } },
        { "unknown escape",    [] (auto& line) { return head + line + "- - - /tmp/%41.pluginsetup~a~00000000\n"; } },
        { "not UTF-8",         [] (auto& line) { return head + line + "- - - /tmp/\xff\xfe\n"; } },
        { "a folder",          nullptr },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto targets = bundleIn (c.name);
        const auto item = targets[0].getInstallFile();
        const auto staging = item.getSiblingFile (Staging::namePrefix + "Oskel.aaxplugin~0000abcd");
        writeText (staging.getChildFile ("Contents/x64/Oskel.aaxplugin"), "half written");

        const auto id = NativeSystem::identityOf (staging);
        const auto goodLine = StagingJournal::format ({ { staging, id } }).fromFirstOccurrenceOf ("\n", false, false);
        const auto journal = StagingJournal::getFile();
        journal.getParentDirectory().createDirectory();
        journal.deleteRecursively();

        if (c.journal != nullptr)
            ASSERT_TRUE (journal.replaceWithText (c.journal (goodLine), false, false, nullptr));
        else
            ASSERT_TRUE (journal.getChildFile (".pluginsetup~x~00000000").createDirectory());

        const auto before = treeOf (staging);
        const auto damaged = journal.existsAsFile() ? journal.loadFileAsString() : juce::String ("a folder");
        const auto kept = journal.getSiblingFile ("Staging.journal.unused");
        const juce::String why (c.journal != nullptr ? "it is malformed" : "it is not a journal");
        log.clear();

        prepare (targets);

        EXPECT_EQ (treeOf (staging), before);
        EXPECT_TRUE (log.contains ("Staging journal not used, " + why + ": " + journal.getFullPathName())) << log.joinIntoString ("\n");

        // Kept as it was, not written over by the next record: what it says may be all that
        // tells a run's entries from anyone's.
        EXPECT_EQ (kept.existsAsFile() ? kept.loadFileAsString()
                                       : juce::String (kept.getChildFile (".pluginsetup~x~00000000").isDirectory() ? "a folder" : "nothing"),
                   damaged);
        EXPECT_TRUE (log.contains ("Staging journal not used (" + why + "), kept as: " + kept.getFullPathName())) << log.joinIntoString ("\n");

        // The run goes on with a journal of its own.
        EXPECT_TRUE (install (v1, targets).notInstalled.isEmpty()) << log.joinIntoString ("\n");
        EXPECT_TRUE (item.isDirectory());
        EXPECT_EQ (treeOf (staging), before);
        EXPECT_TRUE (journal.existsAsFile());
        EXPECT_TRUE (kept.exists());

        kept.deleteRecursively();
        journal.deleteRecursively();
    }
}

TEST (StagingJournalText, PathsOfEveryCharacterComeBackAsTheyWere)
{
    const std::vector<StagingJournal::Record> records
    {
        { juce::File ("/srv/with space/.pluginsetup~Oskel.dll~0badf00d"), { 0x803, 0x1234abcd, 0x18a2b3c4d5e6f701, true } },
        { juce::File ("/srv/no birth time/.pluginsetup~Oskel.dll~0badf00d"), { 0x803, 0x1234abce, 0, true } },
        { juce::File ("/srv/100%\nnew\rline/.pluginsetup~Oskel.dll~00000000.old"), {} },
    };

    const auto text = StagingJournal::format (records);
    const auto parsed = StagingJournal::parse (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    ASSERT_TRUE (parsed.has_value()) << text;
    ASSERT_EQ (parsed->size(), records.size());

    for (size_t i = 0; i < records.size(); ++i)
    {
        EXPECT_EQ ((*parsed)[i].entry, records[i].entry);
        EXPECT_EQ ((*parsed)[i].identity.known, records[i].identity.known);
        EXPECT_EQ ((*parsed)[i].identity.volume, records[i].identity.volume);
        EXPECT_EQ ((*parsed)[i].identity.file, records[i].identity.file);
        EXPECT_EQ ((*parsed)[i].identity.made, records[i].identity.made);
    }
}

TEST (StagingJournalText, AJournalOfTheFirstVersionIsReadWithoutBirthTimes)
{
    const juce::String text ("PluginSetup staging journal 1\n"
                             "803 1234abcd /srv/with space/.pluginsetup~Oskel.dll~0badf00d\n"
                             "- - /srv/.pluginsetup~Oskel.dll~00000000.old\n");
    const auto parsed = StagingJournal::parse (juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()));

    ASSERT_TRUE (parsed.has_value());
    ASSERT_EQ (parsed->size(), 2u);
    EXPECT_EQ ((*parsed)[0].entry, juce::File ("/srv/with space/.pluginsetup~Oskel.dll~0badf00d"));
    EXPECT_TRUE ((*parsed)[0].identity.known);
    EXPECT_EQ ((*parsed)[0].identity.file, 0x1234abcdu);
    EXPECT_EQ ((*parsed)[0].identity.made, 0u);
    EXPECT_FALSE ((*parsed)[1].identity.known);
}

TEST_F (StagingJournalTest, AnOldItemOnADriveThatIsAwayIsPutBackWhenTheDriveIsThere)
{
    // The plug-in drive, unplugged between the run that was cut short and the next one (its
    // folder gone for that run), plugged in again for the run after.
    const auto targets = bundleIn ("Drive/Plug-Ins");
    ASSERT_TRUE (install (v1, targets).completed);
    const auto item = targets[0].getInstallFile();
    ASSERT_NE (updateKilledAtTheAside (targets), juce::File());

    const auto drive = platform.root.getChildFile ("Drive");
    const auto unplugged = platform.root.getChildFile ("Unplugged");
    ASSERT_TRUE (drive.moveFileTo (unplugged));
    Staging::recoverJournaled (toLog);
    Staging::forgetGone (toLog);
    ASSERT_TRUE (unplugged.moveFileTo (drive));

    log.clear();
    Staging::recoverJournaled (toLog);

    ASSERT_TRUE (item.isDirectory()) << log.joinIntoString ("\n");
    expectNoStagingBeside (item);
}

TEST_F (StagingJournalTest, AFolderJudgedChangeableByOthersKeepsItsRecordsForALaterRun)
{
    // Below the machine-wide data folder, where folders are judged.
    juce::Array<TargetWork> targets;
    targets.add (describeProductTargets (platform.commonAppData.getChildFile ("Wendral/Plug-Ins"))[5]);
    ASSERT_TRUE (install (v1, targets).completed);
    const auto item = targets[0].getInstallFile();
    ASSERT_NE (updateKilledAtTheAside (targets), juce::File());

    // For one run the folder is one that others can change (on Windows also an entry that
    // could not be looked at for a moment): nothing in it is touched, and nothing forgotten.
    const auto folder = item.getParentDirectory();
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    Staging::recoverJournaled (toLog);
    EXPECT_FALSE (item.exists());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0755), 0);

    log.clear();
    Staging::recoverJournaled (toLog);

    ASSERT_TRUE (item.isDirectory()) << log.joinIntoString ("\n");
    expectNoStagingBeside (item);
}
