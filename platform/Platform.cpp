/*
 * Answers the installer's questions about the machine and ends the application, all through one
 * replaceable Platform object. SystemPlatform mostly forwards to JUCE or NativeSystem. The
 * installation lock and exitWithCode are built on the virtual methods, so an installed override
 * also decides where the lock's folder lies and what quitting does.
 */
#include "platform/Platform.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"

Platform& Platform::getCurrent()
{
    return Overridable<Platform, SystemPlatform>::getCurrent();
}

LockAttempt Platform::lockInstallation()
{
    // Only the Linux lock uses this path: on Windows the lock is a named mutex and the file is
    // ignored.
    const auto folder = getCommonApplicationDataFolder().getChildFile ("Wendral").getChildFile ("PluginSetup");

   #if ! JUCE_WINDOWS
    // Whoever could change the folder could put a lock file of their own there.
    const auto made = FileSystem::getCurrent().createPrivateDirectory (folder);

    // busy stays false, so the caller can tell this failure from another installer holding the
    // lock.
    if (made.failed())
        return { {}, false, made.getErrorMessage() };

    if (const auto untrusted = findUntrustedEntry (folder); untrusted.found())
        return { {}, false, untrusted.describe() };
   #endif

    // Not "PluginSetup.lock": earlier versions left that one open to every user.
    return NativeSystem::lockInstallation (folder.getChildFile ("Installation.lock"));
}

//==============================================================================
juce::File SystemPlatform::getProgramFilesFolder()
{
    return juce::File::getSpecialLocation (juce::File::globalApplicationsDirectory);
}

juce::File SystemPlatform::getCommonApplicationDataFolder()
{
    return juce::File::getSpecialLocation (juce::File::commonApplicationDataDirectory);
}

juce::File SystemPlatform::getFallbackProgramFiles64Folder()
{
   #if JUCE_WINDOWS
    return juce::File ("C:\\Program Files");
   #else
    // The leading slash keeps the path absolute for juce::File here.
    return juce::File ("/C:/Program Files");
   #endif
}

bool SystemPlatform::isOperatingSystem64Bit()
{
    return NativeSystem::isOperatingSystem64Bit();
}

juce::int64 SystemPlatform::getBytesFreeOnVolume (const juce::File& item)
{
    return item.getBytesFreeOnVolume();
}

juce::String SystemPlatform::getVolumeLabel (const juce::File& item)
{
    return item.getVolumeLabel();
}

void SystemPlatform::setApplicationReturnValue (int code)
{
    // Without a JUCE application object the code is dropped.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (code);
}

void SystemPlatform::quit()
{
    juce::JUCEApplicationBase::quit();
}

void exitWithCode (int code)
{
    auto& platform = Platform::getCurrent();
    platform.setApplicationReturnValue (code);
    // Set before quit(), and nothing here clears it again.
    platform.exitRequested = true;
    platform.quit();
}
