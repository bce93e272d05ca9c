// Updating an installation: whatever fails, and wherever a pass is cut short, every file of every
// item is its old or its new version, never missing, short or mixed. These tests drive the
// engine's steps and passes directly, without any window.

#include "EngineTestSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/ProductTargets.h"
#include "engine/Passes.h"
#include "settings/PluginSetupProperties.h"

using namespace engine_test;

namespace
{
    /** Version 2 of the product: every file changed, the library without Old.oskel_relocated and
        with two new files (one in a new folder), the bundle with a new file. A name no file
        system takes can be slipped into the middle of both folder items. */
    ZipBuilder makeUpdateZip (bool withRefusedName = false)
    {
        const auto refused = juce::String::repeatedString ("x", 300) + ".oskel";

        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room impulse response, version 2"));
        zip.addFile ("ContentLibrary/Hall.oskel", juce::String ("hall v2"));
        zip.addFolder ("ContentLibrary/Plates");
        zip.addFile ("ContentLibrary/Plates/Plate.oskel", juce::String ("plate, new in version 2"));

        if (withRefusedName)
            zip.addFile ("ContentLibrary/" + refused, juce::String ("a name too long for any disk"));

        zip.addFile ("ContentLibrary/ReadMe.txt", juce::String ("read me, version 2, a longer text"));
        zip.addFile ("ContentLibrary/Spring.oskel", juce::String ("spring, new in version 2"));
        zip.addFolder ("VST 32bit");
        zip.addFile ("VST 32bit/Oskel.dll", juce::String ("vst2 32-bit binary, version 2"));
        zip.addFolder ("VST 64bit");
        zip.addFile ("VST 64bit/Oskel.dll", juce::String ("vst2 64-bit v2"));
        zip.addFolder ("VST3 32bit");
        zip.addFile ("VST3 32bit/Oskel.vst3", juce::String ("vst3 32-bit binary, version 2"));
        zip.addFolder ("VST3 64bit");
        zip.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3 64-bit v2"));
        zip.addFolder ("AAX");
        zip.addFolder ("AAX/Oskel.aaxplugin");
        zip.addFolder ("AAX/Oskel.aaxplugin/Contents");
        zip.addFolder ("AAX/Oskel.aaxplugin/Contents/Resources");
        zip.addFile ("AAX/Oskel.aaxplugin/Contents/Resources/Info.txt", juce::String ("new in version 2"));
        zip.addFolder ("AAX/Oskel.aaxplugin/Contents/Win32");
        zip.addFile ("AAX/Oskel.aaxplugin/Contents/Win32/Oskel.aaxplugin", juce::String ("aax 32-bit binary, version 2"));

        if (withRefusedName)
            zip.addFile ("AAX/Oskel.aaxplugin/Contents/" + refused, juce::String ("a name too long for any disk"));

        zip.addFolder ("AAX/Oskel.aaxplugin/Contents/x64");
        zip.addFile ("AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin", juce::String ("aax 64-bit v2"));
        zip.addFile ("AAX/Oskel.aaxplugin/desktop.ini", juce::String ("desktop v2"));
        return zip;
    }

    /** The update with one byte of the named entry's stored data flipped. */
    juce::MemoryBlock makeDamagedUpdate (const juce::String& entry)
    {
        auto bytes = makeUpdateZip().toMemory();
        const auto start = findEntryData (bytes, entry);
        jassert (start >= 0);
        static_cast<juce::uint8*> (bytes.getData())[start] ^= 0xff;
        return bytes;
    }

    /** Everything at and below item: each entry's kind, content and read-only state. */
    std::map<juce::String, juce::String> snapshot (const juce::File& item)
    {
        std::map<juce::String, juce::String> entries;
        const auto describe = [] (const juce::File& f)
        {
            juce::String d = f.isSymbolicLink() ? "link " + f.getLinkedTarget().getFullPathName()
                           : f.isDirectory()    ? juce::String ("folder")
                                                : "file " + f.loadFileAsString();
            return d + (isMarkedReadOnly (f) ? " (read-only)" : "");
        };

        entries["."] = item.exists() ? describe (item) : "nothing";

        if (item.isDirectory())
            for (const auto& e : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
                entries[e.getFile().getRelativePathFrom (item)] = describe (e.getFile());

        return entries;
    }

    /** Every file of a target's item in one version of the product, by path relative to the item
        ("" for a single-file item). */
    std::map<juce::String, juce::MemoryBlock> filesOf (const PayloadArchive& archive, const TargetWork& target)
    {
        std::map<juce::String, juce::MemoryBlock> files;

        if (! target.folderItem)
        {
            files[""] = entryData (archive, target.archivePath);
            return files;
        }

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            const auto& name = archive.getEntry (i)->filename;

            if (name.startsWith (target.archivePath) && ! name.endsWithChar ('/'))
                files[name.substring (target.archivePath.length()).replaceCharacter ('/', juce::File::getSeparatorChar())]
                    = entryData (archive, name);
        }

        return files;
    }

    struct RecordingListener : public PassListener
    {
        void targetStarting (int, int) override {}
        void targetEnded (int index, StepOutcome outcome) override     { outcomes[index] = outcome; }
        std::map<int, StepOutcome> outcomes;
    };

    const juce::String userFileName ("My Room.wav");

    struct StagedUpdateTest : public ::testing::Test
    {
        /** One version of the product, opened as the installer opens it. */
        struct Version
        {
            explicit Version (juce::MemoryBlock bytes) : payload (std::move (bytes))     { archive.assemble (payload.pieces()); }
            TestPayload payload;
            PayloadArchive archive;
        };

        PassResult install (const Version& version, const juce::Array<TargetWork>& targets)
        {
            EngineContext context { version.archive, properties, [this] (const juce::String& line) { log.add (line); }, search };
            return Engine::runInstallPass (targets, context, true, listener);
        }

        PassResult uninstall (const Version& version, const juce::Array<TargetWork>& targets)
        {
            EngineContext context { version.archive, properties, [this] (const juce::String& line) { log.add (line); }, search };
            return Engine::runUninstallPass (targets, context, true, listener);
        }

        /** A file of the user's own in the library, which no update may touch. */
        static void addUserFile (const juce::File& library)
        {
            library.setReadOnly (false, false);
            writeText (library.getChildFile (userFileName), "the user's own recording");
            library.setReadOnly (true, false);
        }

        /** Checks that every file of the target's item is its version 1 or its version 2, that
            nothing both versions have is missing, and that nothing else is inside. */
        void expectOldOrNew (const TargetWork& target)
        {
            SCOPED_TRACE (target.displayName);
            const auto item = target.getInstallFile();
            const auto oldFiles = filesOf (v1.archive, target), newFiles = filesOf (v2.archive, target);

            if (! target.folderItem)
            {
                ASSERT_TRUE (item.existsAsFile());
                const auto data = fileData (item);
                EXPECT_TRUE (data == oldFiles.at ("") || data == newFiles.at ("")) << item.loadFileAsString();
                return;
            }

            ASSERT_TRUE (item.isDirectory());

            for (const auto& e : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
            {
                const auto rel = e.getFile().getRelativePathFrom (item);

                if (rel == userFileName)
                    continue;

                const auto data = fileData (e.getFile());
                const bool isOld = oldFiles.count (rel) > 0 && oldFiles.at (rel) == data;
                const bool isNew = newFiles.count (rel) > 0 && newFiles.at (rel) == data;
                EXPECT_TRUE (isOld || isNew) << rel << ": " << e.getFile().loadFileAsString();
            }

            for (auto& [rel, data] : oldFiles)
            {
                if (newFiles.count (rel) > 0)
                {
                    EXPECT_TRUE (item.getChildFile (rel).existsAsFile()) << rel << " is missing";
                }
            }

            if (target.filePattern.isNotEmpty())
            {
                EXPECT_EQ (item.getChildFile (userFileName).loadFileAsString(), "the user's own recording");
            }
        }

        TestPlatform platform;
        ScriptedDialogs dialogs;
        PluginSetupProperties properties;
        DirectFileSearch search;
        RecordingListener listener;
        juce::StringArray log;
        Version v1 { makeProductZip().toMemory() }, v2 { makeUpdateZip().toMemory() };
    };
}

//==============================================================================
TEST_F (StagedUpdateTest, CleanUpdateLeavesEveryItemAsTheNewVersionAndNothingBeside)
{
    const auto targets = describeProductTargets (platform.root);
    ASSERT_TRUE (install (v1, targets).completed);
    addUserFile (targets[0].getInstallFile());

    const auto result = install (v2, targets);

    EXPECT_TRUE (result.completed);
    EXPECT_EQ (result.notInstalled, juce::StringArray());
    EXPECT_TRUE (dialogs.shown.empty()) << dialogs.titles().joinIntoString (", ");

    for (int i = 0; i < targets.size(); ++i)
    {
        const auto& t = targets.getReference (i);
        SCOPED_TRACE (t.displayName);
        const auto item = t.getInstallFile();
        expectNoStagingBeside (item);
        EXPECT_EQ (listener.outcomes[i], StepOutcome::finished);

        if (! t.folderItem)
        {
            EXPECT_EQ (fileData (item), entryData (v2.archive, t.archivePath));
            continue;
        }

        EXPECT_TRUE (isMarkedReadOnly (item));
        item.getChildFile (userFileName).deleteFile();
        expectFolderMatchesArchive (v2.archive, t.archivePath, item);
    }
}

//==============================================================================
struct BrokenUpdateCase
{
    const char* name;
    int target;             // 0: the content library, 5: the AAX bundle
    const char* damagedEntry;   // null: the update holds a name that cannot be created instead
};

inline void PrintTo (const BrokenUpdateCase& c, std::ostream* os)   { *os << c.name; }

struct BrokenFolderUpdateTest : public StagedUpdateTest,
                                public ::testing::WithParamInterface<BrokenUpdateCase> {};

TEST_P (BrokenFolderUpdateTest, LeavesTheOldItemByteForByteAndSaysSo)
{
    const auto& c = GetParam();
    const auto target = describeProductTargets (platform.root)[c.target];
    const auto item = target.getInstallFile();
    ASSERT_TRUE (install (v1, { target }).completed);

    if (target.filePattern.isNotEmpty())
        addUserFile (item);

    properties.setValue (target.installLocationKey, "remembered before");
    const auto before = snapshot (item);
    log.clear();

    const Version broken (c.damagedEntry != nullptr ? makeDamagedUpdate (c.damagedEntry) : makeUpdateZip (true).toMemory());
    const auto result = install (broken, { target });

    EXPECT_TRUE (result.completed) << "the pass goes on with the next target";
    EXPECT_EQ (result.notInstalled, juce::StringArray { target.displayName });
    EXPECT_EQ (listener.outcomes[0], StepOutcome::notInstalled);

    EXPECT_EQ (snapshot (item), before);
    expectNoStagingBeside (item);
    EXPECT_EQ (properties.getValue (target.installLocationKey, {}), "remembered before");

    ASSERT_EQ ((int) dialogs.shown.size(), 1) << dialogs.titles().joinIntoString (", ");
    EXPECT_EQ (dialogs.shown[0].title, "Error");
    EXPECT_TRUE (dialogs.shown[0].message.startsWith ("Could not create:\n" + item.getFullPathName() + "\n"))
        << dialogs.shown[0].message;
    EXPECT_FALSE (dialogs.shown[0].message.contains (".pluginsetup~")) << "the user is told about the item, not the staging";

    // Nothing of the old item was touched, so nothing of its removal is logged.
    EXPECT_FALSE (log.contains ("Remove File: " + item.getFullPathName()));
}

const BrokenUpdateCase brokenUpdateCases[] =
{
    { "library, first file damaged",   0, "ContentLibrary/Room.oskel" },
    { "library, middle file damaged",  0, "ContentLibrary/Plates/Plate.oskel" },
    { "library, last file damaged",    0, "ContentLibrary/Spring.oskel" },
    { "library, refused name",         0, nullptr },
    { "bundle, first file damaged",    5, "AAX/Oskel.aaxplugin/Contents/Resources/Info.txt" },
    { "bundle, middle file damaged",   5, "AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin" },
    { "bundle, last file damaged",     5, "AAX/Oskel.aaxplugin/desktop.ini" },
    { "bundle, refused name",          5, nullptr },
};

std::string brokenUpdateName (const ::testing::TestParamInfo<BrokenUpdateCase>& c)
{
    return juce::String (c.param.name).replaceCharacters (" ,", "__").toStdString();
}

INSTANTIATE_TEST_SUITE_P (Updates, BrokenFolderUpdateTest, ::testing::ValuesIn (brokenUpdateCases), brokenUpdateName);

//==============================================================================
TEST_F (StagedUpdateTest, FolderItemThatCannotBeStagedFollowsTheUsersAnswer)
{
    struct Case { const char* name; int target; int answer; bool completed; };

    const Case cases[] =
    {
        { "library, ignore", 0, 2, true },
        { "library, cancel", 0, 0, false },
        { "bundle, ignore",  5, 2, true },
        { "bundle, cancel",  5, 0, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = describeProductTargets (platform.root.getChildFile (c.name))[c.target];
        const auto item = target.getInstallFile();
        ASSERT_TRUE (install (v1, { target }).completed);
        const auto before = snapshot (item);

        // The destination folder takes nothing new, as a folder on a disk gone read-only would.
        ScopedImmutable lock (target.destinationFolder);

        if (! lock.isLocked())
            GTEST_SKIP() << "this file system cannot make a folder unchangeable (no immutable attribute)";

        dialogs.shown.clear();
        dialogs.answer ({ c.answer });
        const auto result = install (v2, { target });
        lock.release();

        EXPECT_EQ (result.completed, c.completed);
        EXPECT_EQ (result.notInstalled, c.completed ? juce::StringArray { target.displayName } : juce::StringArray());
        EXPECT_EQ (snapshot (item), before);
        expectNoStagingBeside (item);

        ASSERT_EQ ((int) dialogs.shown.size(), 1);
        EXPECT_TRUE (dialogs.shown[0].message.startsWith (closeApps + "Could not create the directory:\n"
                                                          + item.getFullPathName() + "\n")) << dialogs.shown[0].message;
    }
}

//==============================================================================
TEST_F (StagedUpdateTest, InterruptedRunIsClearedUpByTheNextOne)
{
    auto targets = describeProductTargets (platform.root);
    ASSERT_TRUE (install (v1, targets).completed);

    const auto library = targets[0].getInstallFile(), vst = targets[2].getInstallFile(), bundle = targets[5].getInstallFile();
    const auto bundleBefore = snapshot (bundle);

    // What a run killed at three different moments leaves: a temporary file half written, a
    // staging folder (with a read-only file in it), and the old bundle set aside with a new one
    // staged but not yet moved in.
    writeText (vst.getSiblingFile (".pluginsetup~Oskel.dll~0badf00d"), "half a plug-");
    const auto staging = library.getSiblingFile (".pluginsetup~Library.Oskel~12345678");
    writeText (staging.getChildFile ("Plates/Plate.oskel"), "plate");
    staging.getChildFile ("Plates/Plate.oskel").setReadOnly (true, false);
    ASSERT_TRUE (bundle.moveFileTo (bundle.getSiblingFile (".pluginsetup~Oskel.aaxplugin~cafef00d.old")));
    writeText (bundle.getSiblingFile (".pluginsetup~Oskel.aaxplugin~11111111/desktop.ini"), "desktop v2");

    // The next update: its bundle is damaged, so the bundle must be the old one, put back.
    const Version broken (makeDamagedUpdate ("AAX/Oskel.aaxplugin/desktop.ini"));
    const auto result = install (broken, targets);

    EXPECT_EQ (result.notInstalled, juce::StringArray { "AAX 64bit" });
    EXPECT_EQ (snapshot (bundle), bundleBefore);
    EXPECT_EQ (fileData (vst), entryData (v2.archive, "VST 64bit/Oskel.dll"));

    for (auto& t : targets)
        expectNoStagingBeside (t.getInstallFile());

    // An uninstall clears up too.
    writeText (vst.getSiblingFile (".pluginsetup~Oskel.dll~feedf00d"), "half a plug-");
    ASSERT_TRUE (uninstall (v2, targets).completed);
    EXPECT_FALSE (vst.exists());
    expectNoStagingBeside (vst);
}

//==============================================================================
TEST_F (StagedUpdateTest, EveryChangeOfAPassCanFailAndEachFileStaysOldOrNew)
{
    // Each change of the disk that an update pass makes fails in turn, once with the user
    // answering "Ignore" to everything and once with "Cancel Installation"; both with the swap
    // of whole items done in one step and, as on Windows, by setting the old item aside.
    FaultyFileSystem fs;
    int run = 0;

    for (const bool canExchange : { true, false })
    {
        fs.canExchange = canExchange;
        int total = -1;

        for (int n = 0; n <= total || total < 0; ++n)
        {
            for (const bool ignore : { true, false })
            {
                SCOPED_TRACE ((canExchange ? "exchange, " : "aside, ") + juce::String (ignore ? "ignore" : "cancel")
                              + ", change " + juce::String (n) + " of " + juce::String (total) + " fails");

                const auto targets = describeProductTargets (platform.root.getChildFile ("run" + juce::String (++run)));
                fs.failAt = 0;
                ASSERT_TRUE (install (v1, targets).completed);
                addUserFile (targets[0].getInstallFile());

                fs.changes = 0;
                fs.failAt = n;
                fs.failed.clear();
                dialogs.shown.clear();

                if (ignore)
                    for (int i = 0; i < 50; ++i)
                        dialogs.answer ({ 2 });

                install (v2, targets);
                dialogs.shown.clear();

                if (n == 0)
                    total = fs.changes;
                else
                    EXPECT_EQ (fs.failed.size(), 1) << "the change that fails is one of the pass's";

                for (auto& t : targets)
                    expectOldOrNew (t);

                // The next run, undisturbed, completes the update and leaves nothing behind.
                fs.failAt = 0;
                const auto again = install (v2, targets);
                EXPECT_TRUE (again.completed && again.notInstalled.isEmpty()) << dialogs.titles().joinIntoString (", ");

                for (auto& t : targets)
                {
                    expectNoStagingBeside (t.getInstallFile());

                    if (t.folderItem)
                    {
                        auto item = t.getInstallFile();
                        item.setReadOnly (false, false);
                        EXPECT_EQ (item.getChildFile (userFileName).deleteFile(), true);
                        expectFolderMatchesArchive (v2.archive, t.archivePath, item);
                    }
                    else
                    {
                        EXPECT_EQ (fileData (t.getInstallFile()), entryData (v2.archive, t.archivePath));
                    }
                }

                if (HasFailure())
                    return;
            }

            if (n == 0)
            {
                ASSERT_GT (total, 20) << "the update pass makes its changes through the file system seam";
            }
        }
    }
}
