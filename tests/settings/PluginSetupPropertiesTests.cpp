#include <gtest/gtest.h>

#include "support/TestPlatform.h"
#include "settings/PluginSetupProperties.h"

namespace
{
    juce::File settingsFileIn (const TestPlatform& platform)
    {
        return platform.commonAppData.getChildFile ("Wendral").getChildFile ("PluginSetup").getChildFile ("PluginSetup.settings");
    }
}

TEST (Settings, ValuesLandInTheMachineWideFile)
{
    TestPlatform platform;

    {
        PluginSetupProperties store;
        EXPECT_EQ (store.getValue ("InstallLocation_Oskel_VST_64", "none"), "none");
        store.setValue ("InstallLocation_Oskel_VST_64", "/x/VSTPlugins/Wendral");
    }

    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.existsAsFile());
    EXPECT_EQ (PluginSetupProperties::getSettingsFile(), file);

    auto xml = juce::parseXML (file);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    auto* value = xml->getChildByName ("VALUE");
    ASSERT_NE (value, nullptr);
    EXPECT_EQ (value->getStringAttribute ("name"), "InstallLocation_Oskel_VST_64");
    EXPECT_EQ (value->getStringAttribute ("val"), "/x/VSTPlugins/Wendral");

    PluginSetupProperties again;
    EXPECT_EQ (again.getValue ("InstallLocation_Oskel_VST_64", {}), "/x/VSTPlugins/Wendral");
}

TEST (Settings, KeysAreFoundInAnyCase)
{
    TestPlatform platform;
    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                       "  <VALUE name=\"installlocation_vst3_64\" val=\"/old/VST3\"/>\n</PROPERTIES>\n"));

    PluginSetupProperties store;
    EXPECT_EQ (store.getValue ("InstallLocation_VST3_64", {}), "/old/VST3");
    EXPECT_EQ (store.getValue ("INSTALLLOCATION_VST3_64", {}), "/old/VST3");
}

TEST (Settings, StoringTheSameValueLeavesTheFileUntouched)
{
    TestPlatform platform;
    const auto file = settingsFileIn (platform);

    {
        PluginSetupProperties store;
        store.setValue ("InstallLocation_AAX_64", "/a");
    }

    const auto past = juce::Time (2020, 0, 1, 0, 0);
    ASSERT_TRUE (file.setLastModificationTime (past));

    {
        PluginSetupProperties store;
        store.setValue ("InstallLocation_AAX_64", "/a");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);   // longer than the save delay
    }

    EXPECT_EQ (file.getLastModificationTime(), past);

    {
        PluginSetupProperties store;
        store.setValue ("InstallLocation_AAX_64", "/b");
        juce::MessageManager::getInstance()->runDispatchLoopUntil (250);
        EXPECT_NE (file.getLastModificationTime(), past);                 // saved by the delayed save, not only at the end
    }
}

TEST (Settings, UnreadableFileReadsAsEmpty)
{
    TestPlatform platform;
    const auto file = settingsFileIn (platform);
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    ASSERT_TRUE (file.replaceWithText ("this is not xml"));

    PluginSetupProperties store;
    EXPECT_EQ (store.getValue ("InstallLocation_VST_32", "default"), "default");
}

TEST (Settings, CommonProductFolderIsNamedButNotCreated)
{
    TestPlatform platform;
    const auto folder = getCommonProductFolder ("Oskel");

    EXPECT_EQ (folder, platform.commonAppData.getChildFile ("Wendral").getChildFile ("Oskel"));
    EXPECT_FALSE (folder.exists());
}
