// The machine-wide lock that keeps a second installer off the disk while one works.

#include <gtest/gtest.h>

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
