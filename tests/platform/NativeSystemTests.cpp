// What the platform layer promises the installer about the machine: one installer at a time,
// and staging entries that nobody can take first.

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include <optional>

#if JUCE_LINUX
 #include "support/OtherProcess.h"
 #include "support/TestPlatform.h"
 #include <sys/stat.h>

namespace
{
    constexpr uid_t standardUser = 65534;

    struct LockFolder
    {
        LockFolder()    { folder.createDirectory(); }
        ~LockFolder()   { folder.deleteRecursively(); }

        juce::File folder { juce::File::createTempFile ("pluginsetup-lock") };
        juce::File lockFile { folder.getChildFile ("Installation.lock") };
    };

    /** What a request in another process gets: 'H' the lock, 'B' busy, 'X' a problem. */
    std::function<char()> installersLock (const juce::File& lockFile)
    {
        return [lockFile]
        {
            auto attempt = NativeSystem::lockInstallation (lockFile);
            const char answer = attempt.hold != nullptr ? 'H' : attempt.busy ? 'B' : 'X';
            attempt.hold.release();     // held until the process ends
            return answer;
        };
    }

    struct stat statOf (const juce::File& f)
    {
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info;
    }
}

// Two installers in two processes, each through the installer's own lock code: never both at once.
TEST (InstallationLock, TwoProcessesNeverHoldItAtOnce)
{
    LockFolder l;

    {
        auto mine = NativeSystem::lockInstallation (l.lockFile);
        ASSERT_NE (mine.hold, nullptr) << mine.problem;
        EXPECT_TRUE (NativeSystem::lockInstallation (l.lockFile).busy) << "a second request of the same process";

        OtherProcess other (installersLock (l.lockFile));
        EXPECT_EQ (other.answer(), 'B');
    }

    OtherProcess other (installersLock (l.lockFile));
    ASSERT_EQ (other.answer(), 'H') << "free once the first hold has ended";

    auto whileOtherHolds = NativeSystem::lockInstallation (l.lockFile);
    EXPECT_EQ (whileOtherHolds.hold, nullptr);
    EXPECT_TRUE (whileOtherHolds.busy);
    EXPECT_TRUE (whileOtherHolds.problem.isEmpty());

    other.letGo();
    EXPECT_NE (NativeSystem::lockInstallation (l.lockFile).hold, nullptr);
}

// A standard user cannot take the lock: its file is made for root alone, so not even a read lock,
// which any reader of the file could hold for as long as they liked, is within their reach.
TEST (InstallationLock, NoStandardUserCanHoldIt)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as a standard user";

    TestPlatform platform;
    auto mine = platform.lockInstallation();
    ASSERT_NE (mine.hold, nullptr) << mine.problem;
    const auto lockFile = platform.commonAppData.getChildFile ("Wendral/PluginSetup/Installation.lock");
    const auto info = statOf (lockFile);
    EXPECT_EQ (info.st_uid, 0u);
    EXPECT_EQ (info.st_mode & 07777, 0600u);
    mine.hold.reset();

    for (auto act : { OtherProcess::readLock (lockFile), OtherProcess::writeLock (lockFile) })
    {
        OtherProcess user (act, standardUser);
        EXPECT_EQ (user.answer(), 'X') << "a standard user cannot even open it";
        EXPECT_NE (platform.lockInstallation().hold, nullptr);
    }
}

// A lock file that is not the installer's own is never used: not locked, not changed, and
// reported as a lock that cannot be made, never as another installation at work.
TEST (InstallationLock, LockFileThatIsNotItsOwnIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to give a file to another user";

    struct Case { const char* name; uid_t owner; mode_t mode; bool secondName; bool squatted; };

    const Case cases[] =
    {
        { "a standard user's",                  standardUser, 0600, false, false },
        { "readable by all, a read lock held",  0,            0644, false, true },
        { "writable by its group",              0,            0620, false, false },
        { "with a second name",                 0,            0600, true,  false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        LockFolder l;
        ASSERT_TRUE (l.lockFile.replaceWithText ("theirs"));
        ASSERT_EQ (::chown (l.lockFile.getFullPathName().toRawUTF8(), c.owner, 0), 0);
        ASSERT_EQ (::chmod (l.lockFile.getFullPathName().toRawUTF8(), c.mode), 0);

        if (c.secondName)
        {
            ASSERT_EQ (::link (l.lockFile.getFullPathName().toRawUTF8(),
                               l.folder.getChildFile ("elsewhere").getFullPathName().toRawUTF8()), 0);
        }

        std::optional<OtherProcess> squatter;

        if (c.squatted)
        {
            squatter.emplace (OtherProcess::readLock (l.lockFile), standardUser);
            ASSERT_EQ (squatter->answer(), 'H');
        }

        const auto before = statOf (l.lockFile);
        auto attempt = NativeSystem::lockInstallation (l.lockFile);

        EXPECT_EQ (attempt.hold, nullptr);
        EXPECT_FALSE (attempt.busy) << "not another installation";
        EXPECT_TRUE (attempt.problem.contains (l.lockFile.getFullPathName())) << attempt.problem;

        const auto after = statOf (l.lockFile);
        EXPECT_EQ (after.st_uid, before.st_uid);
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (l.lockFile.loadFileAsString(), "theirs");

        if (! c.squatted)
        {
            OtherProcess probe (OtherProcess::writeLock (l.lockFile));
            EXPECT_EQ (probe.answer(), 'H') << "the installer holds no lock on it";
        }
    }
}

// What a standard user could prepare before: the lock file of earlier versions, readable by all and
// held by them, or a link where the lock file goes. Neither keeps the administrator from installing
// nor is written through; a folder for the lock that others can change is not used at all.
TEST (InstallationLock, WhatAStandardUserPreparedDoesNotStopTheInstaller)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root, to act as a standard user";

    TestPlatform platform;
    const auto folder = platform.commonAppData.getChildFile ("Wendral/PluginSetup");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    const auto legacy = folder.getChildFile ("PluginSetup.lock");
    ASSERT_TRUE (legacy.replaceWithText (""));
    ASSERT_EQ (::chmod (legacy.getFullPathName().toRawUTF8(), 0644), 0);
    OtherProcess squatter (OtherProcess::readLock (legacy), standardUser);
    ASSERT_EQ (squatter.answer(), 'H');

    {
        auto attempt = platform.lockInstallation();
        EXPECT_NE (attempt.hold, nullptr) << attempt.problem;
    }

    // A link at the lock file's place is not followed: the file it names stays as it was.
    const auto lockFile = folder.getChildFile ("Installation.lock");
    const auto target = platform.root.getChildFile ("victim");
    ASSERT_TRUE (target.replaceWithText ("victim"));
    ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), 0600), 0);     // as the lock file would be
    ASSERT_TRUE (lockFile.deleteFile());
    ASSERT_TRUE (target.createSymbolicLink (lockFile, true));
    const auto victimBefore = statOf (target);

    auto throughLink = platform.lockInstallation();
    EXPECT_EQ (throughLink.hold, nullptr);
    EXPECT_FALSE (throughLink.busy);
    EXPECT_EQ (statOf (target).st_mode, victimBefore.st_mode);

    // The folder of the lock, once others can change it, is not used.
    ASSERT_TRUE (lockFile.deleteFile());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0777), 0);
    auto inOpenFolder = platform.lockInstallation();
    EXPECT_EQ (inOpenFolder.hold, nullptr);
    EXPECT_FALSE (inOpenFolder.busy);
    EXPECT_TRUE (inOpenFolder.problem.contains (folder.getFullPathName())) << inOpenFolder.problem;
    EXPECT_FALSE (lockFile.exists());
}
#endif

//==============================================================================
// Staging entries are created exclusively: a name someone else took first, even as a link, is
// never written through.

TEST (ExclusiveCreation, NameTakenFirstIsRefusedAndNothingBehindItChanges)
{
    const auto folder = juce::File::createTempFile ("pluginsetup-exclusive");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    const auto theirs = folder.getChildFile ("theirs.txt");
    ASSERT_TRUE (theirs.replaceWithText ("someone else's"));

    const auto planted = folder.getChildFile ("planted link");
    ASSERT_TRUE (theirs.createSymbolicLink (planted, true));
    const auto taken = folder.getChildFile ("taken");
    ASSERT_TRUE (taken.replaceWithText ("first"));

    SystemFileSystem fs;
    const char data[] = "staged";

    for (auto& f : { planted, taken })
    {
        SCOPED_TRACE (f.getFileName());
        EXPECT_FALSE (fs.writeFile (f, data, sizeof (data)));
        EXPECT_TRUE (fs.createNewDirectory (f).failed());
    }

    EXPECT_EQ (theirs.loadFileAsString(), "someone else's");
    EXPECT_EQ (taken.loadFileAsString(), "first");

    const auto fresh = folder.getChildFile ("fresh");
    EXPECT_TRUE (fs.writeFile (fresh, data, sizeof (data)));
    EXPECT_EQ (fresh.getSize(), (juce::int64) sizeof (data));
    EXPECT_TRUE (fs.createNewDirectory (folder.getChildFile ("new folder")).wasOk());

    folder.deleteRecursively();
}
