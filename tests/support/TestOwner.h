#pragma once

#include "support/TestArchive.h"
#include "support/TestPlatform.h"
#include "support/ScriptedDialogs.h"
#include "targets/TargetKinds.h"
#include "settings/PluginSetupProperties.h"

/** Stands in for the wizard: owns an archive, the settings store and the animator, and
    records the setup log. Rows built on it work exactly as in the installer. */
class TestOwner : public TargetOwner
{
public:
    TestOwner (TestPlatform& p, const ZipBuilder& zip, juce::String product = "Oskel")
        : platform (p), payloadBytes (zip), productName (std::move (product))
    {
        archive.assemble (payloadBytes.pieces());
    }

    TestOwner (TestPlatform& p, juce::MemoryBlock zipBytes, juce::String product = "Oskel")
        : platform (p), payloadBytes (std::move (zipBytes)), productName (std::move (product))
    {
        archive.assemble (payloadBytes.pieces());
    }

    const juce::String& getProductName() const override     { return productName; }
    juce::File getProgramFilesFolder() const override       { return platform.programFiles; }
    juce::File getProgramFiles64Folder() const override     { return programFiles64; }
    const PayloadArchive& getArchive() const override       { return archive; }
    PluginSetupProperties& getProperties() override         { return properties; }
    juce::ComponentAnimator& getAnimator() override         { return animator; }
    void appendLog (const juce::String& line) override      { log.add (line); }

    /** Makes a row of kind T on this owner. */
    template <typename T>
    std::unique_ptr<T> make()
    {
        return std::make_unique<T> (this);
    }

    TestPlatform& platform;
    TestPayload payloadBytes;
    PayloadArchive archive;
    juce::String productName;
    juce::File programFiles64;
    PluginSetupProperties properties;
    juce::ComponentAnimator animator;
    juce::StringArray log;
};
