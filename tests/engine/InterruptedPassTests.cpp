// Passes that fail or die at every one of their changes to the disk, once each: an update and an
// uninstall, with the swap of whole items done in one step and, as on Windows, by setting the
// old item aside. Whatever happened, every item is its old or its new version (a bundle whole),
// an item is missing only with its old self set aside beside it, the next run's clean-up puts
// everything back, and a pass after it completes.

#include "StagedUpdateSupport.h"
#include "engine/Staging.h"
#include "engine/StagingJournal.h"
#include <optional>
#include <utility>

using namespace staged_update_test;

namespace
{
    struct InterruptedPassTest : public StagedUpdateTest
    {
        FaultyFileSystem fs;
        int run = 0;
        juce::StringArray loadedByHost;     // items a running host holds while the pass runs
        int everyAnswer = 0;                // to each prompt of the interrupted pass

        /** Version 1 of every target in a folder of its own, with a file of the user's in the library. */
        juce::Array<TargetWork> installFirstVersion()
        {
            const auto targets = describeProductTargets (platform.root.getChildFile ("run" + juce::String (++run)));
            fs.failAt = fs.alsoFailAt = fs.dieAfter = 0;
            EXPECT_TRUE (install (v1, targets).completed);
            addUserFiles (targets[0].getInstallFile());
            fs.loaded.clear();

            for (auto& t : targets)
            {
                const auto item = t.getInstallFile();

                if (! loadedByHost.contains (t.itemName))
                    continue;

                if (! t.folderItem)
                    fs.loaded.push_back (NativeSystem::identityOf (item));
                else
                    for (const auto& e : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFiles))
                        fs.loaded.push_back (NativeSystem::identityOf (e.getFile()));
            }

            fs.changes = 0;
            fs.failed.clear();
            dialogs.shown.clear();
            listener.outcomes.clear();
            return targets;
        }

        /** Runs pass on targets, made to die after change k: true when it died there, false
            when the pass ended before its k-th change. */
        bool killedAfter (int k, const std::function<void()>& pass)
        {
            fs.dieAfter = k;
            fs.beforeChange = [this] (const juce::String& what) { noteUnrecorded (what); };
            dialogs.clearAnswers();

            for (int i = 0; everyAnswer != 0 && i < 50; ++i)
                dialogs.answer ({ everyAnswer });

            const auto answered = juce::ScopeGuard { [this] { dialogs.clearAnswers(); } };

            try                         { pass(); }
            catch (const DiedMidway&)   { return true; }

            return false;
        }

        /** "old" or "new" when what is at f is that version of the target's item whole (a folder
            item's files exactly those of one version, the user's own file aside), else what is wrong. */
        juce::String versionAt (const juce::File& f, const TargetWork& target)
        {
            std::map<juce::String, juce::MemoryBlock> files;

            if (! target.folderItem)
                files[""] = fileData (f);
            else
                for (const auto& e : juce::RangedDirectoryIterator (f, true, "*", juce::File::findFiles,
                                                                    juce::File::FollowSymlinks::no))
                    if (! isUserFile (e.getFile().getRelativePathFrom (f)))
                        files[e.getFile().getRelativePathFrom (f)] = fileData (e.getFile());

            return files == filesOf (v1.archive, target) ? "old"
                 : files == filesOf (v2.archive, target) ? "new"
                                                          : "mixed or damaged: " + f.getFullPathName();
        }

        /** What a pass may leave when it stops anywhere: the library file by file old or new,
            every other item whole in one version, and an item missing only while its old self
            waits beside it, whole. */
        void expectNothingLost (const TargetWork& target)
        {
            SCOPED_TRACE (target.displayName);
            const auto item = target.getInstallFile();

            if (! item.exists())
            {
                const auto aside = Staging::findSetAside (item);
                ASSERT_NE (aside, juce::File()) << "missing with nothing set aside: " << item.getFullPathName();
                EXPECT_EQ (versionAt (aside, target), "old");
                return;
            }

            if (target.filePattern.isNotEmpty())
            {
                expectOldOrNew (target);
            }
            else
            {
                const auto version = versionAt (item, target);
                EXPECT_TRUE (version == "old" || version == "new") << version;
            }
        }

        /** Follows the changes for a staging entry that is made but not yet in the journal with
            its identity (the journal's next rename puts it there): if the run dies in between,
            that entry is the one thing the recovery may not prove its own. */
        void noteUnrecorded (const juce::String& what)
        {
            const auto journalTemp = StagingJournal::getFile().getSiblingFile ("Staging.journal.new");

            if (what.startsWith ("move " + journalTemp.getFullPathName()))
                unrecorded = juce::File();

            for (const auto* kind : { "create ", "write " })
                if (what.startsWith (kind))
                    if (const juce::File made (what.substring (juce::String (kind).length()));
                        Staging::isStagingName (made.getFileName()))
                        unrecorded = made;
        }

        /** No staging entry beside item but the one the recovery left, which it named. */
        void expectOnlyUnrecordedBeside (const juce::File& item)
        {
            for (const auto& f : item.getParentDirectory().findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                                           juce::File::FollowSymlinks::no))
            {
                if (! Staging::isStagingName (f.getFileName()))
                    continue;

                EXPECT_EQ (f, leftUnrecorded) << "left: " << f.getFullPathName();
                EXPECT_TRUE (log.contains ("Left alone, not made by this installer: " + f.getFullPathName()))
                    << log.joinIntoString ("\n");
            }
        }

        /** What the next run's preparation does: the recovery in every folder the journal
            names, then for every row. */
        void prepareNextRun (const juce::Array<TargetWork>& targets)
        {
            fs.failAt = fs.alsoFailAt = fs.dieAfter = 0;
            fs.loaded.clear();      // the host has quit by then
            fs.beforeChange = nullptr;
            leftUnrecorded = std::exchange (unrecorded, juce::File());
            const auto toLog = [this] (const juce::String& line) { log.add (line); };

            const bool empty = leftUnrecorded.isDirectory()
                                 ? leftUnrecorded.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0
                                 : leftUnrecorded.existsAsFile() && leftUnrecorded.getSize() == 0;

            Staging::recoverJournaled (toLog);

            for (auto& t : targets)
                Staging::removeStale (t.getInstallFile(), toLog);

            // Announced, and empty: nothing in it to lose.
            if (empty)
            {
                EXPECT_FALSE (leftUnrecorded.exists()) << leftUnrecorded.getFullPathName();
            }

            for (auto& t : targets)
                expectOnlyUnrecordedBeside (t.getInstallFile());
        }

        /** A complete, undisturbed update leaves exactly the new version of every item. */
        void expectUpdateCompletes (const juce::Array<TargetWork>& targets)
        {
            dialogs.shown.clear();
            const auto again = install (v2, targets);
            EXPECT_TRUE (again.completed && again.notInstalled.isEmpty()) << dialogs.titles().joinIntoString (", ");

            for (auto& t : targets)
            {
                expectOnlyUnrecordedBeside (t.getInstallFile());
                EXPECT_EQ (versionAt (t.getInstallFile(), t), "new") << t.displayName;
            }

            leftUnrecorded = juce::File();
        }

        /** The update, killed after each of its changes in turn (with powerCut, the disk then
            keeping only what was flushed): nothing lost, the next run puts every item back and
            then completes the update. False when a check failed. */
        bool sweepUpdate (const juce::String& way, bool powerCut)
        {
            int k = 1;

            for (;; ++k)
            {
                SCOPED_TRACE (way + (powerCut ? ", power cut after change " : ", killed after change ") + juce::String (k));
                const auto targets = installFirstVersion();

                if (! interruptedAfter (k, powerCut, [&] { install (v2, targets); }))
                    break;

                if (everyAnswer == 0)
                {
                    EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");
                }

                for (auto& t : targets)
                    expectNothingLost (t);

                prepareNextRun (targets);

                for (auto& t : targets)
                {
                    EXPECT_TRUE (t.getInstallFile().exists()) << "put back: " << t.displayName;
                    expectNothingLost (t);
                }

                expectUpdateCompletes (targets);

                if (HasFailure())
                    return false;

                // Each cut walks everything below the root: the runs before this one are done with.
                platform.root.getChildFile ("run" + juce::String (run)).deleteRecursively();
            }

            EXPECT_GT (k, 100) << "the whole update, every item's step, makes its changes through the file system seam";
            return ! HasFailure();
        }

        /** Runs pass on targets, made to die after change k, with powerCut the disk then keeping
            only what was flushed: true when it died there. */
        bool interruptedAfter (int k, bool powerCut, const std::function<void()>& pass)
        {
           #if JUCE_LINUX
            std::optional<DurableTree> disk;

            if (powerCut)
                fs.durable = &disk.emplace (platform.root);

            const bool died = killedAfter (k, pass);
            fs.durable = nullptr;

            if (died && disk)
                disk->cut();

            return died;
           #else
            jassert (! powerCut);
            return killedAfter (k, pass);
           #endif
        }

        /** The uninstall, killed after each of its changes in turn (with powerCut, the disk then
            keeping only what was flushed): each item whole or gone, the library's files its own
            or the user's, and the next run's uninstall ends it all. */
        void sweepUninstall (bool powerCut)
        {
            int k = 1;

            for (;; ++k)
            {
                SCOPED_TRACE ((powerCut ? "power cut after change " : "killed after change ") + juce::String (k));
                const auto targets = installFirstVersion();
                if (! interruptedAfter (k, powerCut, [&] { uninstall (v1, targets); }))
                    break;

                for (auto& t : targets)
                {
                    SCOPED_TRACE (t.displayName);
                    const auto item = t.getInstallFile();

                    // The library goes file by file; a bundle or a plug-in whole or not at all.
                    if (t.filePattern.isNotEmpty())
                    {
                        const auto installed = filesOf (v1.archive, t);

                        for (auto& rel : filesBelow (item))
                        {
                            if (! isUserFile (rel))
                            {
                                EXPECT_TRUE (installed.count (rel) > 0 && installed.at (rel) == fileData (item.getChildFile (rel))) << rel;
                            }
                        }
                    }
                    else if (item.exists())
                    {
                        EXPECT_EQ (versionAt (item, t), "old");
                    }
                }

                prepareNextRun (targets);

                dialogs.shown.clear();
                EXPECT_TRUE (uninstall (v1, targets).notInstalled.isEmpty());
                EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");

                for (auto& t : targets)
                {
                    const auto item = t.getInstallFile();
                    expectOnlyUnrecordedBeside (item);

                    if (t.filePattern.isNotEmpty())
                    {
                        EXPECT_EQ (filesBelow (item), userFiles);
                        expectUserFilesAsTheyWere (item);
                    }
                    else
                    {
                        EXPECT_FALSE (item.exists()) << t.displayName;
                    }
                }

                if (HasFailure())
                    return;

                platform.root.getChildFile ("run" + juce::String (run)).deleteRecursively();
            }

            EXPECT_GT (k, 6) << "the uninstall makes its changes through the file system seam";
        }

        juce::File unrecorded;          // made by the run, not yet recorded with its identity
        juce::File leftUnrecorded;      // what the run died with there
    };
}

namespace
{
    /** How an update swaps an item: in one step; set aside; and set aside with Windows' rule
        that nothing read-only is deleted or replaced. */
    struct UpdateWay { const char* name; bool canExchange; bool readOnlyBlocks; };

    const UpdateWay updateWays[] = { { "exchange", true, false }, { "aside", false, false }, { "aside, as on Windows", false, true } };
}

//==============================================================================
TEST_F (InterruptedPassTest, UpdateKilledAfterAnyChangeLosesNothingAndTheNextRunPutsItBack)
{
    for (const auto& way : updateWays)
    {
        fs.canExchange = way.canExchange;
        fs.readOnlyBlocks = way.readOnlyBlocks;
        fs.exchanges = 0;

        if (! sweepUpdate (way.name, false))
            return;

        EXPECT_EQ (fs.exchanges > 0, way.canExchange) << way.name << ": the exchange way swapped in one step, the others never";
    }

    fs.readOnlyBlocks = false;
}

#if JUCE_LINUX
TEST_F (InterruptedPassTest, PowerCutAfterAnyChangeOfAnUpdateLosesNothingAndTheNextRunPutsItBack)
{
    // As the kill above, but the disk then keeps only what was flushed: names a folder held when
    // it was last flushed, content of files flushed, everything else gone or empty.
    for (const auto& way : updateWays)
    {
        fs.canExchange = way.canExchange;
        fs.readOnlyBlocks = way.readOnlyBlocks;

        if (! sweepUpdate (way.name, true))
            break;
    }

    fs.readOnlyBlocks = false;
}
#endif

TEST_F (InterruptedPassTest, UninstallKilledAfterAnyChangeLeavesEachItemWholeOrGone)
{
    sweepUninstall (false);
}

#if JUCE_LINUX
TEST_F (InterruptedPassTest, PowerCutAfterAnyChangeOfAnUninstallLeavesEachItemWholeOrGone)
{
    sweepUninstall (true);
}
#endif

TEST_F (InterruptedPassTest, KilledWhileAHostHoldsThePlugInsLosesNothing)
{
    // As on Windows, where a file a host has loaded can be renamed but not deleted or replaced,
    // nor the folder holding it renamed: each plug-in's step asks, answered "Ignore" (an
    // uninstall puts a plug-in it could take out of its place but not delete back first). The
    // host has quit by the next run.
    loadedByHost = { "Oskel.dll", "Oskel.vst3", "Oskel.aaxplugin" };
    fs.canExchange = false;
    fs.readOnlyBlocks = true;
    everyAnswer = 2;

    if (sweepUpdate ("aside, plug-ins loaded", false))
        sweepUninstall (false);

    // Undisturbed, the library is updated and every plug-in stays the old one, whole.
    const auto targets = installFirstVersion();
    dialogs.answer ({ 2, 2, 2, 2, 2 });
    const auto result = install (v2, targets);
    EXPECT_EQ (result.notInstalled, juce::StringArray ({ "VST 32bit", "VST 64bit", "VST3 32bit", "VST3 64bit", "AAX 64bit" }));
    EXPECT_EQ (dialogs.shown.size(), 5u);

    for (auto& t : targets)
        EXPECT_EQ (versionAt (t.getInstallFile(), t), t.filePattern.isEmpty() ? "old" : "new") << t.displayName;

    loadedByHost.clear();
    everyAnswer = 0;
    fs.readOnlyBlocks = false;
}

//==============================================================================
TEST_F (InterruptedPassTest, EveryChangeOfAnUpdateCanFailOnceOrTwiceAndEachRunEndsAsTheUserSaid)
{
    // Each change fails in turn: alone, answered "Ignore" to every prompt and then "Cancel
    // Installation"; and, where the old item is set aside, together with the change after it (a
    // move and its put-back, a put-back and the restore), answered "Ignore", "Retry" and "Cancel
    // Installation".
    struct Way { const char* name; int answer; bool alsoTheNext; };
    const Way ways[] = { { "ignore", 2, false }, { "cancel", 0, false },
                         { "ignore, two faults", 2, true }, { "retry, two faults", 1, true }, { "cancel, two faults", 0, true } };

    for (const bool canExchange : { true, false })
    {
        fs.canExchange = canExchange;
        install (v2, installFirstVersion());
        const int total = fs.changes;       // of an undisturbed update
        fs.exchanges = 0;

        for (int n = 1; n <= total; ++n)
        {
            for (auto& way : ways)
            {
                // Only a swap by two renames has a put-back to fail.
                if (way.alsoTheNext && canExchange)
                    continue;

                SCOPED_TRACE ((canExchange ? "exchange, " : "aside, ") + juce::String (way.name)
                              + ", change " + juce::String (n) + " of " + juce::String (total) + " fails");

                const auto targets = installFirstVersion();
                fs.failAt = n;
                fs.alsoFailAt = way.alsoTheNext ? n + 1 : 0;
                PassResult result;

                {
                    // Fresh answers for every run, and the target that each prompt came in.
                    ScriptedDialogs answers;
                    std::vector<int> promptedTargets;
                    answers.onShow = [&] (const ScriptedDialogs::Shown& box)
                    {
                        if (box.kind == ScriptedDialogs::Kind::yesNoCancel)
                            promptedTargets.push_back (listener.current);
                    };

                    if (way.answer != 0)
                        for (int i = 0; i < 50; ++i)
                            answers.answer ({ way.answer });

                    result = install (v2, targets);
                    EXPECT_FALSE (fs.failed.isEmpty()) << "the change that fails is one of the pass's";

                    if (! promptedTargets.empty())
                    {
                        const auto prompted = promptedTargets.back();

                        if (way.answer == 0)
                        {
                            EXPECT_FALSE (result.completed) << "Cancel at a prompt ends the pass";
                            EXPECT_EQ (listener.outcomes[prompted], StepOutcome::stopped);

                            for (int i = prompted + 1; i < targets.size(); ++i)
                                EXPECT_EQ (listener.outcomes.count (i), 0u) << "no target after the cancelled one is touched";
                        }
                        else if (way.answer == 2)
                        {
                            const auto outcome = listener.outcomes[prompted];
                            EXPECT_TRUE (outcome == StepOutcome::notInstalled || outcome == StepOutcome::partlyInstalled)
                                << "Ignore leaves the target unfinished";
                            EXPECT_TRUE (result.notInstalled.contains (targets[prompted].displayName));
                        }
                        else
                        {
                            // Both faults have passed by the time the user says "Retry".
                            EXPECT_EQ (listener.outcomes[prompted], StepOutcome::finished) << "Retry after the faults finishes";
                        }
                    }
                }

                for (int i = 0; i < targets.size(); ++i)
                {
                    const auto& t = targets.getReference (i);
                    expectNothingLost (t);

                    // The end box says where an old item waits that could not be put back.
                    const auto aside = Staging::findSetAside (t.getInstallFile());
                    EXPECT_EQ (result.setAside.contains (aside.getFullPathName()), aside != juce::File()) << t.displayName;

                    if (listener.outcomes.count (i) > 0 && listener.outcomes[i] == StepOutcome::finished)
                    {
                        EXPECT_EQ (versionAt (t.getInstallFile(), t), "new") << t.displayName << " was reported finished";
                    }
                }

                prepareNextRun (targets);
                expectUpdateCompletes (targets);

                if (HasFailure())
                    return;
            }
        }

        EXPECT_GT (total, 20) << "the update makes its changes through the file system seam";

        if (canExchange)
        {
            EXPECT_GT (fs.exchanges, 0) << "the exchange half swapped in one step";
        }
    }
}
