#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The machine-wide settings file of remembered install folders:
    Wendral/PluginSetup/PluginSetup.settings in the common application-data folder,
    XML, key names compared without regard to case, saved 100 ms after a change.

    The file is opened on first use; a missing or unreadable file reads as empty. It is read as
    data, comments included: a file that declares a document type or entities (which would have
    the elevated installer read other files), one that lies behind a link, or one that other
    users than the administrators can change, is neither read nor written, with a box: it is
    treated as missing and stays on disk as it was, every other product's keys with it.
*/
class PluginSetupProperties
{
public:
    PluginSetupProperties();
    virtual ~PluginSetupProperties();

    juce::String getValue (const juce::String& key, const juce::String& defaultValue);
    void setValue (const juce::String& key, const juce::String& value);

    /** The folder remembered under key, or empty when there is none or it is not to be trusted:
        a network or device path, a relative one, one that names no existing folder, or a link
        that others could have made. A link that passes isTrustedLink (FolderTrust.h) gives the
        folder it leads to. Each refusal is logged with its reason. */
    juce::String getRememberedFolder (const juce::String& key);

    /** Where the store says what it refused and why (the setup log); nothing when not set. */
    std::function<void (const juce::String&)> log;

    /** Where the settings live (through the platform, so tests can redirect it). */
    static juce::File getSettingsFile();

    /** The storage options of the settings file. */
    static juce::PropertiesFile::Options getOptions();

private:
    juce::PropertiesFile* getCommonSettings();

    juce::PropertiesFile::Options options;
    std::unique_ptr<juce::PropertiesFile> commonSettings;

    JUCE_DECLARE_NON_COPYABLE (PluginSetupProperties)
};

/** The product's machine-wide data folder: Wendral/<productName> in the common
    application-data folder. Nothing is created. */
juce::File getCommonProductFolder (const juce::String& productName);
