// Folders below the machine-wide application-data folder that a standard user could change: the
// content library's default folder, its parents and the library folder itself. The installer
// runs as root here, as it runs elevated on Windows, and changes owners and modes to plant them.

#include "PassMachine.h"
#include "engine/Staging.h"
#include "engine/StagingJournal.h"

#if JUCE_LINUX
 #include <unistd.h>
#endif

using namespace engine_test;

#if JUCE_LINUX
namespace
{
    /** Entries at and below folder that a group or others may write to. */
    juce::StringArray writableByOthers (const juce::File& folder)
    {
        juce::StringArray found;
        auto check = [&found] (const juce::File& f)
        {
            struct stat info {};

            if (::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 && ! S_ISLNK (info.st_mode)
                 && (info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
                found.add (f.getFullPathName());
        };

        check (folder);

        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
            check (e.getFile());

        return found;
    }

    const uid_t standardUser = 1234;

    /** The product's targets on a machine of their own. */
    struct Machine : public PassMachine
    {
        TargetWork library() const          { return targets[0]; }
        TargetWork vst3() const             { return targets[4]; }
        juce::File wendral() const          { return platform.commonAppData.getChildFile ("Wendral"); }

        juce::Array<TargetWork> targets = describeProductTargets (platform.root);
    };

    bool changeOwner (const juce::File& f)      { return ::chown (f.getFullPathName().toRawUTF8(), standardUser, standardUser) == 0; }
    bool changeMode (const juce::File& f, mode_t m)  { return ::chmod (f.getFullPathName().toRawUTF8(), m) == 0; }
}

//==============================================================================
TEST (UntrustedFolder, LibraryFolderOthersCanChangeIsAFailedTargetAndNothingInItIsTouched)
{
    // What is planted (relative to the data folder; the box must name it), and how.
    struct Case { const char* name; const char* planted; std::function<bool (const juce::File&)> plant; bool isLink; };

    const Case cases[] =
    {
        { "default folder of a standard user",  "Wendral/Oskel",               changeOwner,                                    false },
        { "group-writable default folder",      "Wendral/Oskel",               [] (auto& f) { return changeMode (f, 0775); },  false },
        { "parent of a standard user",          "Wendral",                     changeOwner,                                    false },
        { "parent writable by all",             "Wendral",                     [] (auto& f) { return changeMode (f, 0777); },  false },
        { "the data folder group-writable",     "",                            [] (auto& f) { return changeMode (f, 0775); },  false },
        { "library folder of a standard user",  "Wendral/Oskel/Library.Oskel", changeOwner,                                    false },
        { "parent swapped for a link",          "Wendral",                     [] (auto& f) { const auto real = f.getSiblingFile ("Elsewhere");
                                                                                              return f.moveFileTo (real) && real.createSymbolicLink (f, true); },
                                                                                                                               true },
    };

    for (const bool install : { true, false })
    {
        for (auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + (install ? ", install" : ", uninstall"));
            Machine m;

            // An earlier installation, and a file of someone's own in it.
            ASSERT_TRUE (m.run (true, { m.library() }).notInstalled.isEmpty());
            const auto item = m.library().getInstallFile();
            ASSERT_TRUE (NativeSystem::setReadOnly (item.getParentDirectory(), item, false));
            writeText (item.getChildFile ("Theirs.oskel"), "not ours to remove");
            ASSERT_TRUE (NativeSystem::setReadOnly (item.getParentDirectory(), item, true));

            const auto planted = m.platform.commonAppData.getChildFile (c.planted);

            if (! c.plant (planted))
                GTEST_SKIP() << "cannot change owners or modes here";

            // Planted above the installer's own folder, it takes the staging journal too: then
            // no target stages anything (the VST3 plug-in's prompt answered "Ignore").
            const bool journalRefused = juce::String (c.planted).isEmpty() || juce::String (c.planted) == "Wendral";
            const auto before = treeOf (m.platform.commonAppData);
            m.dialogs.shown.clear();
            m.log.clear();

            if (journalRefused && install)
                m.dialogs.answer ({ 2 });

            const auto result = m.run (install, { m.library(), m.vst3() });

            EXPECT_TRUE (result.completed);
            EXPECT_EQ (result.notInstalled, (journalRefused && install ? juce::StringArray { "Oskel Content Library", "VST3 64bit" }
                                                                       : juce::StringArray { "Oskel Content Library" }))
                << "a failed target";
            EXPECT_TRUE (result.setAside.isEmpty());
            EXPECT_EQ (treeOf (m.platform.commonAppData), before) << "nothing written into it or removed from it";

            ASSERT_EQ (m.dialogs.shown.size(), journalRefused && install ? 2u : 1u) << m.dialogs.titles().joinIntoString (", ");
            const auto& box = m.dialogs.shown[0];
            EXPECT_EQ (box.title, "Folder not used");
            EXPECT_TRUE (box.message.startsWith ((c.isLink ? "This folder is a link that the installer did not make:\n"
                                                           : "Users other than the administrators can change this folder:\n")
                                                 + planted.getFullPathName() + "\n\nOskel Content Library is left out"))
                << box.message;
            EXPECT_TRUE (m.log.contains ("Folder refused, " + juce::String (c.isLink ? "it is a link" : "other users can change it")
                                           + ": " + planted.getFullPathName())) << m.log.joinIntoString ("\n");

            // The plug-in's prompt says that the installer's own folder is why.
            if (journalRefused && install)
            {
                EXPECT_TRUE (m.dialogs.shown[1].message.endsWith ("\nCould not write the staging journal ("
                                                                   + juce::String (c.isLink ? "the folder lies behind a link"
                                                                                            : "other users can change the folder")
                                                                   + "): " + StagingJournal::getFile().getFullPathName()))
                    << m.dialogs.shown[1].message;
            }

            // The pass goes on with the next target.
            EXPECT_EQ (m.vst3().getInstallFile().existsAsFile(), install && ! journalRefused);
        }
    }
}

TEST (UntrustedFolder, TrustedLibraryFolderIsInstalledAndUninstalledWithoutABox)
{
    // The positive control of the cases above: the same machine, nothing planted.
    Machine m;

    for (const bool install : { true, false })
    {
        SCOPED_TRACE (install ? "install" : "uninstall");
        m.dialogs.shown.clear();

        const auto result = m.run (install, { m.library() });

        EXPECT_TRUE (result.completed);
        EXPECT_TRUE (result.notInstalled.isEmpty());
        EXPECT_TRUE (m.dialogs.shown.empty()) << m.dialogs.titles().joinIntoString (", ");
        EXPECT_EQ (m.library().getInstallFile().isDirectory(), install);
    }
}

TEST (UntrustedFolder, FoldersTheInstallerCreatesBelowTheDataFolderAreTheAdministratorsAlone)
{
    // A umask that would let the group write: the folders are made 0755 all the same.
    Machine m;
    const auto previous = ::umask (0002);
    const auto result = m.run (true, { m.library() });
    ::umask (previous);

    ASSERT_TRUE (result.notInstalled.isEmpty());

    for (const auto& folder : { m.wendral(), m.wendral().getChildFile ("Oskel") })
    {
        SCOPED_TRACE (folder.getFullPathName());
        struct stat info {};
        ASSERT_EQ (::lstat (folder.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_EQ (info.st_mode & 07777, 0755u);
        EXPECT_EQ (info.st_uid, ::geteuid());
    }

    EXPECT_EQ (writableByOthers (m.platform.commonAppData), juce::StringArray());

    // And the next run trusts them.
    m.dialogs.shown.clear();
    EXPECT_TRUE (m.run (true, { m.library() }).notInstalled.isEmpty());
    EXPECT_TRUE (m.dialogs.shown.empty()) << m.dialogs.titles().joinIntoString (", ");
}

TEST (UntrustedFolder, UpdatesAndRemovalsLeaveNothingThatOthersCanWrite)
{
    // Clearing the read-only attribute before an update or a removal must not open the library,
    // its sub-folders or the user's files to every user.
    Machine m;
    ASSERT_TRUE (m.run (true, { m.library() }).notInstalled.isEmpty());
    const auto item = m.library().getInstallFile();
    ASSERT_TRUE (NativeSystem::setReadOnly (item.getParentDirectory(), item, false));
    writeText (item.getChildFile ("Mine/My Room.wav"), "the user's own recording");
    ASSERT_TRUE (NativeSystem::setReadOnly (item.getParentDirectory(), item, true));
    ASSERT_EQ (writableByOthers (m.platform.commonAppData), juce::StringArray());

    for (const bool install : { true, false })
    {
        SCOPED_TRACE (install ? "update" : "uninstall");
        const auto result = m.run (install, { m.library() });
        ASSERT_TRUE (result.notInstalled.isEmpty()) << m.log.joinIntoString ("\n");
        EXPECT_TRUE (item.getChildFile ("Mine/My Room.wav").existsAsFile());
        EXPECT_EQ (writableByOthers (m.platform.commonAppData), juce::StringArray());
    }
}

TEST (UntrustedFolder, StaleEntriesInAFolderOthersCanChangeAreLeftAlone)
{
    // An old item "set aside" and a staging folder, planted where the library is missing: in a
    // folder of a standard user's neither becomes the library nor is deleted; in a trusted
    // folder an entry of a standard user's is left alone too.
    struct Case { const char* name; bool folderIsTheirs; };

    for (auto& c : { Case { "folder of a standard user", true }, Case { "entries of a standard user", false } })
    {
        SCOPED_TRACE (c.name);
        Machine m;
        const auto item = m.library().getInstallFile();
        const auto aside = item.getSiblingFile (Staging::namePrefix + "Library.Oskel~0badf00d.old");
        const auto staging = item.getSiblingFile (Staging::namePrefix + "Library.Oskel~12345678");
        writeText (aside.getChildFile ("Room.oskel"), "theirs");
        writeText (staging.getChildFile ("Hall.oskel"), "theirs too");

        if (! (c.folderIsTheirs ? changeOwner (item.getParentDirectory()) : changeOwner (aside) && changeOwner (staging)))
            GTEST_SKIP() << "cannot change owners here";

        const auto before = treeOf (m.platform.commonAppData);

        Staging::removeStale (item, [&m] (const juce::String& line) { m.log.add (line); });

        EXPECT_EQ (treeOf (m.platform.commonAppData), before);
        EXPECT_FALSE (item.exists());
        EXPECT_EQ (Staging::findSetAside (item), juce::File()) << "never offered as ours to put back";

        if (c.folderIsTheirs)
        {
            EXPECT_EQ (m.log, juce::StringArray { "Left alone, in a folder other users can change: "
                                                    + item.getParentDirectory().getFullPathName() });
        }
        else
        {
            EXPECT_TRUE (m.log.contains ("Left alone, other users can change it: " + aside.getFullPathName())) << m.log.joinIntoString ("\n");
            EXPECT_TRUE (m.log.contains ("Left alone, other users can change it: " + staging.getFullPathName())) << m.log.joinIntoString ("\n");
        }
    }
}
#endif
