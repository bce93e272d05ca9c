#pragma once

#include <juce_core/juce_core.h>
#include <map>

/** Space needed and available on one drive, in bytes. */
struct DriveSpace
{
    juce::int64 required = 0;   // may be negative when smaller items replace larger ones
    juce::int64 free = -1;      // -1: not measured (always so when uninstalling)
};

/** What an installation would do (or, when uninstalling, what would be removed). */
struct InstallPlan
{
    juce::Array<juce::File> foldersToCreate;
    juce::Array<juce::File> itemsToCreate;
    juce::Array<juce::File> itemsToReplace;        // the items to remove when uninstalling
    juce::Array<juce::File> foldersNotUsed;        // refused by the pass: nothing is listed or counted for them
    std::map<juce::String, DriveSpace> drives;     // ordered by key, case-sensitive
};

/** Bytes of free space kept back on every drive. */
constexpr juce::int64 driveSpaceReserve = 10485760;

/** The drive key of an item: the first three characters of its path, a space, and the volume label. */
juce::String getDriveKey (const juce::File& item);
