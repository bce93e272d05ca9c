/*
 * Supplies what differs between the install targets: the item's name and the place where its
 * folder is looked for. The VST and VST3 kinds only choose a program-files folder and pass it to a
 * shared search, which calls getItemName back to learn what to look for.
 */
#include "targets/TargetKinds.h"
#include "settings/PluginSetupProperties.h"

// The 32-bit and 64-bit kinds share a name, so only the base folder keeps their searches apart.
juce::String PlugLocationInstallerVST_32::getItemName()   { return owner->getProductName() + ".dll"; }
juce::String PlugLocationInstallerVST_64::getItemName()   { return owner->getProductName() + ".dll"; }
juce::String PlugLocationInstallerVST3_32::getItemName()  { return owner->getProductName() + ".vst3"; }
juce::String PlugLocationInstallerVST3_64::getItemName()  { return owner->getProductName() + ".vst3"; }
juce::String PlugLocationInstallerAAX_64::getItemName()   { return owner->getProductName() + ".aaxplugin"; }
juce::String LibraryInstaller::getItemName()              { return "Library." + owner->getProductName(); }

juce::File PlugLocationInstallerVST_32::findInstallFolder()
{
    return findVst2Folder (owner->getProgramFilesFolder().getFullPathName());
}

juce::File PlugLocationInstallerVST_64::findInstallFolder()
{
    return findVst2Folder (owner->getProgramFiles64Folder().getFullPathName());
}

juce::File PlugLocationInstallerVST3_32::findInstallFolder()
{
    return findVst3Folder (owner->getProgramFilesFolder().getFullPathName());
}

juce::File PlugLocationInstallerVST3_64::findInstallFolder()
{
    return findVst3Folder (owner->getProgramFiles64Folder().getFullPathName());
}

juce::String PlugLocationInstallerAAX_64::getArchivePath()
{
    return "AAX/" + getItemName() + "/";
}

juce::String LibraryInstaller::getDisplayName()
{
    return owner->getProductName() + " Content Library";
}

juce::File LibraryInstaller::findInstallFolder()
{
    // The folder follows from the product's name; unlike the plug-in kinds, no earlier copy is
    // searched for here.
    return getCommonProductFolder (owner->getProductName());
}
