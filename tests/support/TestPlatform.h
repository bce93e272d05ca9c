#pragma once

#include "platform/Platform.h"

/** A machine made of temporary folders: program files, 64-bit program files and the common
    application-data folder all live below one temporary root, deleted afterwards. The
    installation lock is the real one, in that application-data folder. */
class TestPlatform : public Platform
{
public:
    TestPlatform()
        : root (juce::File::createTempFile ("pluginsetup-test"))
    {
        root.createDirectory();
        programFiles = root.getChildFile ("Program Files");
        commonAppData = root.getChildFile ("ProgramData");
        fallback64 = root.getChildFile ("Fallback Program Files");
        programFiles.createDirectory();
        commonAppData.createDirectory();
    }

    ~TestPlatform() override
    {
        // Read-only folders left by an installation would stop the clean-up.
        root.setReadOnly (false, true);
        root.deleteRecursively();
    }

    juce::File getProgramFilesFolder() override                 { return programFiles; }
    juce::File getCommonApplicationDataFolder() override        { return commonAppData; }
    juce::File getFallbackProgramFiles64Folder() override       { return fallback64; }
    bool isOperatingSystem64Bit() override                      { return is64Bit; }

    juce::int64 getBytesFreeOnVolume (const juce::File& item) override
    {
        return freeBytes >= 0 ? freeBytes : item.getBytesFreeOnVolume();
    }

    juce::String getVolumeLabel (const juce::File&) override     { return volumeLabel; }

    void setApplicationReturnValue (int code) override          { returnValue = code; }
    void quit() override                                        { ++quitRequests; }

    juce::File root, programFiles, commonAppData, fallback64;
    bool is64Bit = true;
    juce::int64 freeBytes = -1;        // -1: the real free space of the temporary folder
    juce::String volumeLabel;
    int returnValue = 0;
    int quitRequests = 0;

private:
    Platform::ScopedOverride installed { *this };
};
