/*
 * Declares the kinds of install target, one class per format and bitness plus one for the content
 * library. Each inherits the constructors of PluginLocationInstaller and overrides only what sets
 * it apart, so the common work stays in the base class and reaches the differences through virtual
 * calls.
 */
#pragma once

#include "targets/PluginLocationInstaller.h"

class PlugLocationInstallerVST_32 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    /* Both VST kinds return this same name; is64Bit is what tells them apart. */
    juce::String getFormatName() override       { return "VST"; }
    bool is64Bit() override                     { return false; }
    juce::File findInstallFolder() override;
    juce::String getItemName() override;
};

class PlugLocationInstallerVST_64 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override       { return "VST"; }
    bool is64Bit() override                     { return true; }
    juce::File findInstallFolder() override;
    juce::String getItemName() override;
};

class PlugLocationInstallerVST3_32 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override       { return "VST3"; }
    bool is64Bit() override                     { return false; }
    /* The search behind this accepts a single .vst3 file as well as a package folder. */
    juce::File findInstallFolder() override;
    juce::String getItemName() override;
};

class PlugLocationInstallerVST3_64 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override       { return "VST3"; }
    bool is64Bit() override                     { return true; }
    juce::File findInstallFolder() override;
    juce::String getItemName() override;
};

class PlugLocationInstallerAAX_64 : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    juce::String getFormatName() override       { return "AAX"; }
    bool is64Bit() override                     { return true; }
    juce::File findInstallFolder() override;
    juce::String getArchivePath() override;
    /* The item is a directory, which matches findInstallFolder searching for directories and
       getArchivePath ending in a slash. */
    bool isFolderItem() override                { return true; }
    juce::String getItemName() override;
};

class LibraryInstaller : public PluginLocationInstaller
{
public:
    using PluginLocationInstaller::PluginLocationInstaller;
    bool shouldHideSettings() override          { return true; }
    juce::String getDisplayName() override;
    juce::String getFormatName() override       { return "ContentLibrary"; }
    bool is64Bit() override                     { return false; }
    juce::File findInstallFolder() override;
    /* The key is the bare format name, "ContentLibrary", with no product name or bitness in it. */
    juce::String getSettingsKeyName() override  { return getFormatName(); }
    juce::String getArchivePath() override      { return "ContentLibrary/"; }
    bool isFolderItem() override                { return true; }
    /* Wildcards separated by semicolons. The relocated form needs its own entry, because *.oskel
       has to match to the end of a name and so misses Library.oskel_relocated. */
    juce::String getFilePattern() override      { return "*.oskel;*.oskel_relocated;*.txt"; }
    /* Has no file extension: a product named Oskel gives "Library.Oskel". */
    juce::String getItemName() override;
};
