#include "settings/PluginSetupProperties.h"
#include "platform/Platform.h"

namespace
{
    juce::PropertiesFile::Options makeOptions (const juce::String& folderName, bool commonToAllUsers)
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "PluginSetup";
        o.filenameSuffix = "settings";
        o.folderName = folderName;
        o.osxLibrarySubFolder = "Application Support";
        o.commonToAllUsers = commonToAllUsers;
        o.ignoreCaseOfKeyNames = true;
        o.doNotSave = false;
        o.millisecondsBeforeSaving = 100;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.processLock = nullptr;
        return o;
    }

    // Where the options put their file, rooted in the platform's common application-data folder.
    juce::File fileForOptions (const juce::PropertiesFile::Options& o)
    {
        return Platform::getCurrent().getCommonApplicationDataFolder()
                   .getChildFile (o.folderName)
                   .getChildFile (o.applicationName + "." + o.filenameSuffix);
    }
}

PluginSetupProperties::PluginSetupProperties()
    : options (getOptions())
{
}

PluginSetupProperties::~PluginSetupProperties()
{
    // Pending changes are written here.
    commonSettings.reset();
}

juce::PropertiesFile::Options PluginSetupProperties::getOptions()
{
    return makeOptions ("Wendral/PluginSetup", false);
}

juce::File PluginSetupProperties::getSettingsFile()
{
    return fileForOptions (getOptions());
}

juce::PropertiesFile* PluginSetupProperties::getCommonSettings()
{
    if (commonSettings == nullptr)
    {
        auto o = options;
        o.commonToAllUsers = true;
        commonSettings = std::make_unique<juce::PropertiesFile> (getSettingsFile(), o);
    }

    return commonSettings.get();
}

juce::String PluginSetupProperties::getValue (const juce::String& key, const juce::String& defaultValue)
{
    if (auto* file = getCommonSettings())
        return file->getValue (key, defaultValue);

    return defaultValue;
}

void PluginSetupProperties::setValue (const juce::String& key, const juce::String& value)
{
    if (auto* file = getCommonSettings())
        file->setValue (key, juce::var (value));
}

juce::File getCommonProductFolder (const juce::String& productName)
{
    return fileForOptions (makeOptions ("Wendral/" + productName, true)).getParentDirectory();
}
