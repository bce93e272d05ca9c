/*
 * Exercises the settings store against real files below a TestPlatform's common data folder: what
 * it reads, when it saves, and when it refuses the file. A test sets up the platform first, since
 * the store finds its file there, then plants what it needs and opens a store in a scope of its
 * own. A value set is held in memory and reaches the disk by a delayed save on the message loop or
 * when the store is destroyed, so the file is mostly inspected after the scope. Refusals are
 * observed through the store's log callback and the boxes that ScriptedDialogs records.
 */
#include <gtest/gtest.h>

#include "support/ScriptedDialogs.h"
#include "support/TestPlatform.h"
#include "settings/PluginSetupProperties.h"

#if JUCE_LINUX
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace
{
    // Spells the path out instead of asking the store, so that the tests notice if the store's own
    // idea of the place changes. Nothing is created here; a test that plants a file makes the
    // parent folder first.
    juce::File settingsFileIn (const TestPlatform& platform)
    {
        return platform.commonAppData.getChildFile ("Wendral").getChildFile ("PluginSetup").getChildFile ("PluginSetup.settings");
    }
}

TEST (Settings, ValuesLandInTheMachineWideFile)
{
    TestPlatform platform;

    {
        // The message loop does not run in this scope, so the delayed save has no chance to act:
        // it is the end of the store that has to write the value.
        PluginSetupProperties store;
        EXPECT_EQ (store.getValue ("InstallLocation_Oskel_VST_64", "none"), "none");
        store.setValue ("InstallLocation_Oskel_VST_64", "/x/VSTPlugins/Wendral");
    }

    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (PluginSetupProperties::getSettingsFile(), file);

    // Parsed directly and not through another store, because a store that wrote and read the same
    // wrong format would still agree with itself.
    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByName ("VALUE");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("name"), "InstallLocation_Oskel_VST_64");
    EXPECT_EQ (value->getStringAttribute ("val"), "/x/VSTPlugins/Wendral");

    PluginSetupProperties again;
    EXPECT_EQ (again.getValue ("InstallLocation_Oskel_VST_64", {}), "/x/VSTPlugins/Wendral");
}

// The key is in lower case in the file and is asked for in mixed and in upper case, so a match
// cannot come from the spelling alone.
TEST (Settings, KeysAreFoundInAnyCase)
{
    TestPlatform platform;
    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"installlocation_vst3_64\" val=\"/old/VST3\"/>\n</PROPERTIES>\n"));

    PluginSetupProperties store;
    EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "/old/VST3");
    EXPECT_EQ (store.getValue ("INSTALLLOCATION_VST3_64", {}), "/old/VST3");
}

TEST (Settings, StoringTheSameValueLeavesTheFileUntouched)
{
    TestPlatform platform;
    const auto file = settingsFileIn (platform);

    {
        PluginSetupProperties store;
        store.setValue ("InstallLocation_AAX_64", "/a");
    }

    // A date far in the past makes a rewrite visible however coarse the file system's timestamps
    // are; two saves within one tick could otherwise look like none.
    const auto past = juce::Time (2020, 0, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (past));

    {
        // Both ways of saving get their chance here, the delayed one while the loop runs and the
        // one at the end of the scope. The time is compared only after both.
        PluginSetupProperties store;
        store.setValue ("InstallLocation_AAX_64", "/a");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);   // longer than the save delay
    }

    EXPECT_EQ (file.getLastModificationTime(), past);

    {
        // The counterpart with a changed value: without it, a store that had stopped saving
        // altogether would pass the check above.
        PluginSetupProperties store;
        store.setValue ("InstallLocation_AAX_64", "/b");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        EXPECT_NE (file.getLastModificationTime(), past);                 // saved by the delayed save, not only at the end
    }
}

// Text that does not parse gives the caller's default, the same answer as a missing key. No value
// is set here, so nothing is said about what a save would do to such a file.
TEST (Settings, UnreadableFileReadsAsEmpty)
{
    TestPlatform platform;
    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("this is not xml"));

    PluginSetupProperties store;
    EXPECT_EQ (store.getValue ("InstallLocation_VST_32", "default"), "default");
}

// Asking for the path must leave the disk alone: a caller may only want to look whether the folder
// is there.
TEST (Settings, CommonProductFolderIsNamedButNotCreated)
{
    TestPlatform platform;
    const auto folder = getCommonProductFolder ("Oskel");

    EXPECT_EQ (folder, platform.commonAppData.getChildFile ("Wendral").getChildFile ("Oskel"));
    EXPECT_FALSE (folder.exists());
}

//==============================================================================
namespace
{
    const juce::String header ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");

    // The path goes into the attribute as it is, without escaping, so it must not contain &, < or
    // a double quote.
    juce::String settingsWith (const juce::String& path)
    {
        return header + "<PROPERTIES>\n  <VALUE name=\"InstallLocation_VST3_64\" val=\"" + path + "\"/>\n</PROPERTIES>\n";
    }
}

TEST (Settings, CommentsAreReadLikeAnyOtherPartOfTheFile)
{
    // Another product's keys share the file: a comment anywhere must cost none of them.
    TestPlatform platform;
    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText (header + "<!-- written by hand -->\n<PROPERTIES>\n"
                                       "  <!-- the other product -->\n"
                                       "  <VALUE name=\"InstallLocation_Other_VST3_64\" val=\"/other/VST3\"/>\n"
                                       "  <VALUE name=\"InstallLocation_VST3_64\" val=\"/old/VST3\"/>\n</PROPERTIES>\n"));
    ScriptedDialogs dialogs;
    // Declared before the store, as the callback keeps a reference to it and the store may still
    // log while it saves on destruction.
    juce::StringArray log;

    {
        PluginSetupProperties store;
        // The callback can only be set once the store exists, so a message given during
        // construction would be missed. The tests that expect a line rely on the store reporting
        // later than that.
        store.log = [&] (const juce::String& line) { log.add (line); };

        EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "/old/VST3");
        EXPECT_EQ (store.getValue ("InstallLocation_Other_VST3_64", {}), "/other/VST3");
        store.setValue ("InstallLocation_Oskel_VST3_64", "/new/VST3");
    }

    EXPECT_TRUE (log.isEmpty()) << log.joinIntoString ("\n");
    EXPECT_TRUE (dialogs.shown.empty());

    // Saving writes the file anew from what was read, so a key lost in reading would be gone from
    // the disk as well. A new store therefore looks for all three keys, not just the one that was
    // set.
    PluginSetupProperties again;
    EXPECT_EQ (again.getValue ("InstallLocation_Other_VST3_64", {}), "/other/VST3");
    EXPECT_EQ (again.getValue ("InstallLocation_VST3_64", {}), "/old/VST3");
    EXPECT_EQ (again.getValue ("InstallLocation_Oskel_VST3_64", {}), "/new/VST3");
}

TEST (Settings, FileThatDeclaresEntitiesIsTreatedAsMissingAndKeptAsItIs)
{
    // The entity would read a file of the machine's into a remembered folder. The file holds
    // every other product's keys too: it is neither read, nor deleted, nor saved over.
    TestPlatform platform;
    // This outer platform only holds the file that the entity names; each case below gets a
    // machine of its own, so no settings or boxes carry over from one case to the next.
    const auto secret = platform.root.getChildFile ("secret.txt");
    ASSERT_TRUE (secret.replaceWithText ("a secret"));
    const auto entity = "[ <!ENTITY s SYSTEM \"" + secret.getFullPathName() + "\"> ]>\n";
    // &amp; is built into XML and needs no declaration, while &s; means something only through the
    // document type. The other product's key uses no entity at all, yet it must read as missing
    // too, since the file is refused as a whole.
    const auto values = juce::String ("<PROPERTIES>\n  <VALUE name=\"InstallLocation_Other_VST3_64\" val=\"/other\"/>\n"
                                      "  <VALUE name=\"InstallLocation_VST3_64\" val=\"/old &amp; &s;\"/>\n</PROPERTIES>\n");

    struct Case { const char* name; juce::String text; };

    const Case cases[] =
    {
        { "document type",                header + "<!DOCTYPE PROPERTIES " + entity + values },
        { "after a comment",              header + "<!-- hand-made -->\n<!DOCTYPE PROPERTIES " + entity + values },
        { "in lower case",                header + "<!doctype PROPERTIES " + entity + values },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPlatform machine;
        ScriptedDialogs dialogs;
        const auto file = settingsFileIn (machine);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithText (c.text));
        const auto before = file.loadFileAsString();
        juce::StringArray log;

        // The second run would show a file that the first one had altered or removed. It also
        // shows that the message belongs to a run: a new store reports again.
        for (int run = 0; run < 2; ++run)
        {
            PluginSetupProperties store;
            store.log = [&] (const juce::String& line) { log.add (line); };

            EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", "none"), "none");
            EXPECT_EQ (store.getValue ("InstallLocation_Other_VST3_64", "none"), "none");
            // Sets a value that would normally be saved, then gives the delayed save time to act;
            // the end of the scope offers the second occasion. Neither may touch the file.
            store.setValue ("InstallLocation_Oskel_VST3_64", "/new");
            juce::MessageManager::getInstance()->runDispatchLoopUntil (250);     // longer than the save delay
        }

        EXPECT_EQ (file.loadFileAsString(), before) << "left as it was, the next run's too";
        const auto line = "Settings file ignored, it declares a document type or entities, left as it is and not saved: "
                            + file.getFullPathName();
        // Two lines for two runs, although each run reads two keys and sets a third: the reason is
        // given once per store, and the box likewise.
        EXPECT_EQ (log, (juce::StringArray { line, line }));
        ASSERT_EQ (dialogs.titles(), (juce::StringArray { "Settings not used", "Settings not used" }));
        EXPECT_TRUE (dialogs.shown[0].message.startsWith ("This settings file declares a document type or entities:\n"
                                                          + file.getFullPathName() + "\n\n"))
            << dialogs.shown[0].message;
    }
}

TEST (Settings, FileBehindALinkIsNeitherReadNorWritten)
{
    TestPlatform platform;
    ScriptedDialogs dialogs;
    const auto theirs = platform.root.getChildFile ("Theirs");
    ASSERT_TRUE (theirs.getChildFile ("PluginSetup.settings").create().wasOk());
    ASSERT_TRUE (theirs.getChildFile ("PluginSetup.settings").replaceWithText (settingsWith ("/planted")));
    // Only the upper folder is made. The link has to take the place of PluginSetup itself, so that
    // the file is an ordinary one reached through a linked folder.
    ASSERT_TRUE (platform.commonAppData.getChildFile ("Wendral").createDirectory());
    ASSERT_TRUE (theirs.createSymbolicLink (platform.commonAppData.getChildFile ("Wendral/PluginSetup"), true));
    const auto before = theirs.getChildFile ("PluginSetup.settings").loadFileAsString();

    juce::StringArray log;

    {
        PluginSetupProperties store;
        store.log = [&] (const juce::String& line) { log.add (line); };
        EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "");
        store.setValue ("InstallLocation_VST3_64", "/new");
    }

    EXPECT_EQ (theirs.getChildFile ("PluginSetup.settings").loadFileAsString(), before);
    EXPECT_EQ (log, juce::StringArray { "Settings file ignored, it lies behind a link: " + settingsFileIn (platform).getFullPathName() });
    ASSERT_EQ (dialogs.titles(), juce::StringArray { "Settings not used" });
    // The log names the settings file, but the box names the folder that is the link, since that
    // is the entry an administrator has to put right.
    EXPECT_TRUE (dialogs.shown[0].message.startsWith ("This folder is a link that the installer did not make:\n"
                                                      + platform.commonAppData.getChildFile ("Wendral/PluginSetup").getFullPathName()
                                                      + "\n\n"))
        << dialogs.shown[0].message;
}

TEST (Settings, FileOthersCanChangeIsTreatedAsMissing)
{
   #if JUCE_LINUX
    // What is planted, and the entry that the box names: the highest one that fails.
    struct Case { const char* name; std::function<bool (const juce::File& file)> plant; std::function<juce::File (const juce::File&)> named; };

    // These return whether the change worked, so that the test can be skipped where the user
    // running it may not make it. Giving a file to another user normally needs root.
    const auto chmodOf = [] (const juce::File& f, mode_t mode) { return ::chmod (f.getFullPathName().toRawUTF8(), mode) == 0; };
    const auto chownOf = [] (const juce::File& f) { return ::chown (f.getFullPathName().toRawUTF8(), 1234, 1234) == 0; };
    const auto folder = [] (const juce::File& f) { return f.getParentDirectory(); };
    // From the file upwards the levels are PluginSetup, Wendral and the common data folder.
    // Whoever can change one of them could swap what lies below it, so a sound file in a sound
    // folder is not enough.
    const auto wendral = [] (const juce::File& f) { return f.getParentDirectory().getParentDirectory(); };
    const auto dataFolder = [] (const juce::File& f) { return f.getParentDirectory().getParentDirectory().getParentDirectory(); };
    const auto itself = [] (const juce::File& f) { return f; };

    const Case cases[] =
    {
        { "group-writable folder",        [=] (auto& f) { return chmodOf (f.getParentDirectory(), 0775); },  folder },
        { "file writable by all",         [=] (auto& f) { return chmodOf (f, 0666); },                       itself },
        { "file of another user",         [=] (auto& f) { return chownOf (f); },                             itself },
        { "folder of another user",       [=] (auto& f) { return chownOf (f.getParentDirectory()); },        folder },
        { "Wendral of another user",      [=] (auto& f) { return chownOf (wendral (f)); },                   wendral },
        { "data folder group-writable",   [=] (auto& f) { return chmodOf (dataFolder (f), 0775); },          dataFolder },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPlatform platform;
        ScriptedDialogs dialogs;
        const auto file = settingsFileIn (platform);
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        // Written before the change of owner or mode, so that the content is in place and only
        // that change can be the cause of the refusal.
        ASSERT_TRUE (file.replaceWithText (settingsWith ("/planted")));

        // The skip returns from the whole test, not just from this case, so the rows after it are
        // not run either.
        if (! c.plant (file))
            GTEST_SKIP() << "cannot change owners or modes here";

        const auto before = file.loadFileAsString();
        juce::StringArray log;

        {
            PluginSetupProperties store;
            store.log = [&] (const juce::String& line) { log.add (line); };

            EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "");
            // A refused file must not be replaced by the save at the end of the scope; comparing
            // the text afterwards would show the new value.
            store.setValue ("InstallLocation_VST3_64", "/new");
        }

        EXPECT_EQ (file.loadFileAsString(), before) << "neither read nor written";
        EXPECT_EQ (log, juce::StringArray { "Settings file ignored, other users can change it: " + file.getFullPathName() });

        ASSERT_EQ (dialogs.shown.size(), 1u);
        // The log always gives the settings file, while the box gives the entry at fault and calls
        // it a folder or a file accordingly. For a Wendral folder of another user, that is two
        // levels above the file.
        const auto named = c.named (file);
        EXPECT_EQ (dialogs.shown[0].title, "Settings not used");
        EXPECT_TRUE (dialogs.shown[0].message.startsWith ("Users other than the administrators can change this "
                                                          + juce::String (named.isDirectory() ? "folder" : "file") + ":\n"
                                                          + named.getFullPathName() + "\n\n"))
            << dialogs.shown[0].message;
    }
   #endif
}

TEST (Settings, AFolderOthersMadeAfterTheFileWasOpenedGetsNoSettings)
{
   #if JUCE_LINUX
    // The settings folder is missing when the run reads the file; before the first save, a
    // standard user makes a level of it, or puts a link where it would be.
    struct Case { const char* name; std::function<bool (const TestPlatform&, const juce::File& theirs)> plant; juce::String why; };

    const Case cases[] =
    {
        { "Wendral made by another user",
          [] (const TestPlatform& p, const juce::File&)
          {
              const auto wendral = p.commonAppData.getChildFile ("Wendral");
              return wendral.createDirectory().wasOk() && ::chown (wendral.getFullPathName().toRawUTF8(), 1234, 1234) == 0;
          },
          "other users can change it" },
        { "a link where the folder would be",
          [] (const TestPlatform& p, const juce::File& theirs)
          {
              return p.commonAppData.getChildFile ("Wendral").createDirectory().wasOk()
                  && theirs.createSymbolicLink (p.commonAppData.getChildFile ("Wendral/PluginSetup"), true);
          },
          "it lies behind a link" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPlatform platform;
        ScriptedDialogs dialogs;
        const auto theirs = platform.root.getChildFile ("Theirs");
        ASSERT_TRUE (theirs.createDirectory().wasOk());
        juce::StringArray log;

        {
            PluginSetupProperties store;
            store.log = [&] (const juce::String& line) { log.add (line); };
            // This read has to come before the planting: it makes the store look while the folder
            // is still missing. Planted earlier, the folder would be refused on reading, with a
            // box and another log line, and the check before saving would go untested.
            EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "");

            if (! c.plant (platform, theirs))
                GTEST_SKIP() << "cannot change owners here";

            // The value is usable in memory even though it cannot be saved, and the refusal shows
            // only when the save is tried.
            store.setValue ("InstallLocation_VST3_64", "/new");
            EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "/new") << "kept for this run";
        }

        EXPECT_FALSE (settingsFileIn (platform).exists());
        EXPECT_EQ (theirs.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0) << "nothing written through the link";
        // With the link, the one entry is the planted link itself; in the folder of another user
        // there must be none. The case is told apart by its text, so a change of wording in the
        // table has to be made here too.
        EXPECT_EQ (platform.commonAppData.getChildFile ("Wendral").getNumberOfChildFiles (juce::File::findFilesAndDirectories),
                   c.why == "it lies behind a link" ? 1 : 0) << "nothing made in their folder";
        ASSERT_EQ (log.size(), 1) << log.joinIntoString ("\n");
        EXPECT_TRUE (log[0].startsWith ("Settings not saved, " + c.why + ": ")) << log[0];
        // A refusal at saving goes to the log alone, unlike one at reading, which also shows a
        // box.
        EXPECT_TRUE (dialogs.titles().isEmpty());
    }
   #endif
}

TEST (Settings, FolderMadeForTheFileIsTheAdministratorsAlone)
{
   #if JUCE_LINUX
    // JUCE would make the folder as the umask says when it saves: a group-writable one here.
    TestPlatform platform;
    const auto file = settingsFileIn (platform);
    // With this mask a folder made with the usual 0777 becomes 0777 & ~0002 = 0775, which the
    // store itself refuses on its next run as changeable by others. The mask belongs to the whole
    // process, so it is put back before the first assertion that could leave the test early.
    const auto previous = ::umask (0002);

    {
        PluginSetupProperties store;
        store.setValue ("InstallLocation_VST3_64", "/new");
    }

    ::umask (previous);
    ASSERT_TRUE (file.existsAsFile());

    // Both levels are made by the save, so both are checked; the right mode on the inner one alone
    // would leave Wendral open to its group.
    for (const auto& f : { file.getParentDirectory(), file.getParentDirectory().getParentDirectory() })
    {
        SCOPED_TRACE (f.getFullPathName());
        struct stat info {};
        ASSERT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &info), 0);
        // 07777 leaves out the file type but keeps the setuid, setgid and sticky bits, so an
        // unexpected one of those fails as well.
        EXPECT_EQ (info.st_mode & 07777, 0755u);
    }

    // And the next run reads it.
    PluginSetupProperties again;
    EXPECT_EQ (again.getValue ("InstallLocation_VST3_64", {}), "/new");
   #endif
}

TEST (Settings, RememberedFoldersThatCannotBeTrustedAreIgnoredWithTheReason)
{
    TestPlatform platform;
    const auto real = platform.root.getChildFile ("Real");
    ASSERT_TRUE (real.createDirectory());
    // Real also appears in the table under its own path and is accepted there, so the refusal of
    // Linked is due to the link and not to the folder behind it.
    ASSERT_TRUE (real.createSymbolicLink (platform.root.getChildFile ("Linked"), true));

   #if JUCE_LINUX
    // A link another user made: nothing says where it leads is the administrators' choice.
    if (::lchown (platform.root.getChildFile ("Linked").getFullPathName().toRawUTF8(), 1234, 1234) != 0)
        GTEST_SKIP() << "cannot change owners here";
   #endif

    // An empty reason means that the folder is accepted: it comes back unchanged and nothing is
    // logged.
    struct Case { juce::String path, why; };

    // The device paths begin with two backslashes just as a network path does, so they have to be
    // recognised first to get their own reason. Gone is never created.
    const Case cases[] =
    {
        { "\\\\host\\share\\VST3",              "a network path" },
        { "//host/share/VST3",                  "a network path" },
        { "\\\\?\\C:\\VST3",                    "a device path" },
        { "\\\\.\\pipe\\x",                     "a device path" },
        { "VST3/Plugins",                       "not a full path" },
        { platform.root.getChildFile ("Gone").getFullPathName(),   "no such folder" },
        { platform.root.getChildFile ("Linked").getFullPathName(), "a link" },
        { real.getFullPathName(),               {} },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        juce::StringArray log;
        PluginSetupProperties store;
        store.log = [&] (const juce::String& line) { log.add (line); };
        // The rows share one platform and so one settings file, in which the path of the row
        // before may still stand. Setting the value first makes each row judge its own path.
        store.setValue ("InstallLocation_VST3_64", c.path);

        EXPECT_EQ (store.getRememberedFolder ("InstallLocation_VST3_64"), c.why.isEmpty() ? c.path : juce::String());
        EXPECT_EQ (log, c.why.isEmpty() ? juce::StringArray() : juce::StringArray { "Remembered folder ignored, " + c.why + ": " + c.path });
    }
}

TEST (Settings, ARememberedFolderBehindAnAdministratorsLinkIsTheFolderItLeadsTo)
{
    // The plug-in folder moved to another disk, with a link left in its place by an administrator.
    TestPlatform platform;
    const auto real = platform.root.getChildFile ("Other disk").getChildFile ("VST3");
    const auto linked = platform.root.getChildFile ("VST3");
    ASSERT_TRUE (real.createDirectory());
    // The link keeps the user running the test as its owner. In the test above it is handed to
    // another user on Linux, and there the same kind of link is refused.
    ASSERT_TRUE (real.createSymbolicLink (linked, true));

    juce::StringArray log;
    PluginSetupProperties store;
    store.log = [&] (const juce::String& line) { log.add (line); };
    store.setValue ("InstallLocation_VST3_64", linked.getFullPathName());

    // The caller gets the folder behind the link, not the path that was stored, and the log gives
    // both so that the change of place can be traced.
    EXPECT_EQ (store.getRememberedFolder ("InstallLocation_VST3_64"), real.getFullPathName());
    EXPECT_EQ (log, juce::StringArray { "Remembered folder is a link, followed: " + linked.getFullPathName()
                                          + " -> " + real.getFullPathName() });
}
