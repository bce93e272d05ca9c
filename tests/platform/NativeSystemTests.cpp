// What the platform layer promises the installer about the machine: one installer at a time,
// and staging entries that nobody can take first.

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Platform.h"

#if JUCE_LINUX
 #include <fcntl.h>
 #include <sys/file.h>
 #include <unistd.h>

TEST (InstallationLock, IsRefusedWhileAnotherInstallerHoldsItAndTakenOnceItIsFree)
{
    const auto folder = juce::File::createTempFile ("pluginsetup-lock");
    const auto lockFile = folder.getChildFile ("PluginSetup.lock");
    ASSERT_TRUE (folder.createDirectory().wasOk());

    // Another installer's hold on the lock file, as its own open file would have it.
    const int other = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT, 0644);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);

    EXPECT_FALSE (NativeSystem::lockInstallation (lockFile));

    ::close (other);
    EXPECT_TRUE (NativeSystem::lockInstallation (lockFile));

    // Held now: nobody else gets it.
    const int late = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR);
    ASSERT_GE (late, 0);
    EXPECT_NE (::flock (late, LOCK_EX | LOCK_NB), 0);
    ::close (late);

    folder.deleteRecursively();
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
