#include "platform/Platform.h"
#include "platform/FileSystem.h"

Platform& Platform::getCurrent()
{
    return Overridable<Platform, SystemPlatform>::getCurrent();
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
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        app->setApplicationReturnValue (code);
}

bool SystemPlatform::lockInstallation()
{
    const auto folder = getCommonApplicationDataFolder().getChildFile ("Wendral").getChildFile ("PluginSetup");

   #if ! JUCE_WINDOWS
    // The lock file lies in the settings folder: made as the installer makes its folders there.
    FileSystem::getCurrent().createPrivateDirectory (folder);
   #endif

    return NativeSystem::lockInstallation (folder.getChildFile ("PluginSetup.lock"));
}

void SystemPlatform::quit()
{
    juce::JUCEApplicationBase::quit();
}

void exitWithCode (int code)
{
    auto& platform = Platform::getCurrent();
    platform.setApplicationReturnValue (code);
    platform.exitRequested = true;
    platform.quit();
}
