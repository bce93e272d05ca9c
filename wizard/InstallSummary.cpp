#include "wizard/InstallSummary.h"

juce::int64 roundToMegabytes (juce::int64 bytes)
{
    return (bytes + 999999) / 1000000;
}

juce::String formatMegabytes (juce::int64 megabytes)
{
    if (megabytes >= 1000)
        return juce::String ((double) megabytes / 1000.0, 2) + " GB";

    return juce::String (megabytes) + " MB";
}

juce::String joinLines (const juce::Array<juce::File>& files)
{
    juce::String s;

    for (auto& f : files)
        s << f.getFullPathName() << "\n";

    return s;
}

juce::String getSummaryLists (const InstallPlan& plan)
{
    juce::String lists;

    auto add = [&lists] (const juce::Array<juce::File>& list, const char* heading)
    {
        if (! list.isEmpty())
            lists << heading << joinLines (list) << "\n";
    };

    add (plan.foldersToCreate, "The following directories will be created:\n");
    add (plan.itemsToCreate, "The following files will be created:\n");
    add (plan.itemsToReplace, "The following files will be replaced:\n");
    return lists;
}

juce::String getSpaceLines (const InstallPlan& plan, bool& tooFull)
{
    juce::String space;
    tooFull = false;

    for (auto& [key, drive] : plan.drives)
    {
        const auto requiredMB = roundToMegabytes (drive.required);
        const auto freeMB = roundToMegabytes (drive.free);

        if (requiredMB < 0)
        {
            space << "Freed hard disk space on '" << key << "': " << formatMegabytes (requiredMB) << "\n";
            continue;
        }

        if (requiredMB > freeMB)
        {
            tooFull = true;
            space << "Warning!:";
        }

        space << "Required additional space on '" << key << "': " << formatMegabytes (requiredMB)
              << "   Free space on disk: " << formatMegabytes (freeMB) << "\n";
    }

    return space;
}

namespace
{
    juce::String namesOnLines (const juce::String& heading, const juce::StringArray& names)
    {
        auto message = heading;

        for (auto& name : names)
            message << name << "\n";

        return message;
    }
}

juce::String getIncompleteMessage (const juce::StringArray& targetNames, const juce::StringArray& setAside)
{
    const auto message = namesOnLines ("These parts of the product could not be installed:\n", targetNames);

    if (setAside.isEmpty())
        return message + "\nWhat was installed there before has been left in place.";

    return message + namesOnLines ("\nWhat was installed there before has been left in place, except for what "
                                   "could not be put back; it waits here, and the next run of the installer "
                                   "puts it back:\n", setAside);
}

juce::String getSetAsideMessage (const juce::StringArray& setAside)
{
    if (setAside.isEmpty())
        return {};

    return namesOnLines ("What was installed there before could not be put back; it waits here, and the next "
                         "run of the installer puts it back:\n", setAside);
}

juce::String getIncompleteRemovalMessage (const juce::StringArray& targetNames)
{
    return namesOnLines ("These parts of the product could not be removed completely:\n", targetNames)
             + "\nWhat could not be removed has been left in place.";
}
