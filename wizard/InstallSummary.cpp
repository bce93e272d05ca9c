/*
 * Turns an InstallPlan and the outcome of a run into the texts the user reads. The functions keep
 * no state: they return strings, and getSpaceLines also reports through tooFull whether a drive is
 * short of space. Sizes go through roundToMegabytes before formatMegabytes, so the comparison and
 * the text rest on the same whole megabytes. The messages about unfinished work share one helper
 * that puts names on lines, and one text about items set aside.
 */
#include "wizard/InstallSummary.h"

juce::int64 roundToMegabytes (juce::int64 bytes)
{
    // Integer division drops the remainder, so adding 999999 first rounds positive counts up: 1
    // and 1000000 bytes both give 1, 1000001 gives 2.
    return (bytes + 999999) / 1000000;
}

juce::String formatMegabytes (juce::int64 megabytes)
{
    // 1234 becomes "1.23 GB". Negative amounts stay in MB, however large.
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

    // joinLines already ends the last path's line, so the extra newline leaves a blank line after
    // each block.
    auto add = [&lists] (const juce::Array<juce::File>& list, const char* heading)
    {
        if (! list.isEmpty())
            lists << heading << joinLines (list) << "\n";
    };

    add (plan.foldersToCreate, "The following directories will be created:\n");
    add (plan.itemsToCreate, "The following files will be created:\n");
    add (plan.itemsToReplace, "The following files will be replaced:\n");
    add (plan.foldersNotUsed, "The following directories will not be used:\n");
    return lists;
}

juce::String getSpaceLines (const InstallPlan& plan, bool& tooFull)
{
    juce::String space;
    // Cleared first, as the loop only sets it to true: one drive that is too full decides for all,
    // whatever follows it.
    tooFull = false;

    for (auto& [key, drive] : plan.drives)
    {
        const auto requiredMB = roundToMegabytes (drive.required);
        const auto freeMB = roundToMegabytes (drive.free);

        // A drive that gains space needs no comparison with its free space, so it skips the
        // warning and cannot set tooFull.
        if (requiredMB < 0)
        {
            space << "Freed hard disk space on '" << key << "': " << formatMegabytes (requiredMB) << "\n";
            continue;
        }

        if (requiredMB > freeMB)
        {
            tooFull = true;
            // No newline here: the warning leads into the drive's own line, added next.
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

juce::String getIncompleteMessage (const juce::StringArray& targetNames, const juce::StringArray& setAside,
                                  const juce::StringArray& partly)
{
    juce::StringArray untouched;

    // contains is case-sensitive, so partly must spell the names as targetNames does; otherwise a
    // target would appear under both headings.
    for (const auto& name : targetNames)
        if (! partly.contains (name))
            untouched.add (name);

    juce::String message;

    if (! untouched.isEmpty())
    {
        message = namesOnLines ("These parts of the product could not be installed:\n", untouched);

        if (setAside.isEmpty())
            message << "\nWhat was installed there before has been left in place.";
        else
            message << namesOnLines ("\nWhat was installed there before has been left in place, except for what "
                                     "could not be put back; it waits here, and the next run of the installer "
                                     "puts it back:\n", setAside);
    }

    // Of a library updated file by file, some files can be new and others not: never "left in place".
    if (! partly.isEmpty())
    {
        if (message.isNotEmpty())
            message << "\n\n";

        message << namesOnLines ("These parts of the product could only be installed in part:\n", partly)
                << "\nSome of their files are new, the others are still those installed before. "
                   "Run the installer again to install them completely.";

        // When there are untouched targets, their block above has already listed the items set
        // aside, so they are added here only if that block is absent.
        if (untouched.isEmpty() && ! setAside.isEmpty())
            message << "\n\n" << getSetAsideMessage (setAside);
    }

    return message;
}

juce::String getSetAsideMessage (const juce::StringArray& setAside)
{
    if (setAside.isEmpty())
        return {};

    return namesOnLines ("What was installed there before could not be put back; it waits here, and the next "
                         "run of the installer puts it back:\n", setAside);
}

juce::String getIncompleteRemovalMessage (const juce::StringArray& targetNames, const juce::StringArray& setAside)
{
    const auto message = namesOnLines ("These parts of the product could not be removed completely:\n", targetNames)
                           + "\nWhat could not be removed has been left in place.";

    // An old item that the preparation could not put back is neither removed nor in its place.
    if (setAside.isEmpty())
        return message;

    // The early return above keeps the blank line from trailing when there is nothing to add after
    // it.
    return message + "\n\n" + getSetAsideMessage (setAside);
}
