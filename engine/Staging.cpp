#include "engine/Staging.h"
#include "engine/FileOperations.h"
#include "platform/FileSystem.h"

const juce::String Staging::namePrefix (".pluginsetup~");

namespace
{
    const juce::String asideSuffix (".old");

    juce::String prefixFor (const juce::File& item)
    {
        return Staging::namePrefix + item.getFileName() + "~";
    }

    juce::File unusedBeside (const juce::File& item, const juce::String& suffix)
    {
        auto& random = juce::Random::getSystemRandom();

        for (;;)
        {
            const auto candidate = item.getSiblingFile (prefixFor (item)
                                                         + juce::String::toHexString (random.nextInt()).paddedLeft ('0', 8)
                                                         + suffix);

            if (! candidate.exists() && ! candidate.isSymbolicLink())
                return candidate;
        }
    }
}

juce::File Staging::newEntryBeside (const juce::File& item)     { return unusedBeside (item, {}); }
juce::File Staging::newAsideBeside (const juce::File& item)     { return unusedBeside (item, asideSuffix); }

bool Staging::isStagingName (const juce::String& fileName)
{
    return fileName.startsWith (namePrefix);
}

void Staging::removeStale (const juce::File& item)
{
    const auto folder = item.getParentDirectory();

    if (item == juce::File() || ! folder.isDirectory())
        return;

    const auto prefix = prefixFor (item);

    for (const auto& entry : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
    {
        const auto name = entry.getFileName();

        if (! name.startsWith (prefix))
            continue;

        // Only the swap of whole items ever sets one aside, and only for the moment between two
        // renames: if the run ended there, this is the item the user had.
        if (name.endsWith (asideSuffix) && ! item.exists() && ! item.isSymbolicLink()
             && FileSystem::getCurrent().move (entry, item))
            continue;

        deleteEntry (entry);
    }
}
