#pragma once

#include "targets/InstallPlan.h"

/** Bytes to whole megabytes (1,000,000 bytes): up for positive counts, toward zero for negative ones. */
juce::int64 roundToMegabytes (juce::int64 bytes);

/** "999 MB", "1.00 GB", "-3 MB". */
juce::String formatMegabytes (juce::int64 megabytes);

/** Every path followed by "\n". */
juce::String joinLines (const juce::Array<juce::File>& files);

/** The folder and file lists of the summary, each non-empty list under its heading. */
juce::String getSummaryLists (const InstallPlan& plan);

/** One line per drive, in key order; tooFull is set when a drive lacks the space it needs. */
juce::String getSpaceLines (const InstallPlan& plan, bool& tooFull);

/** The message of the end box of an installation in which some targets were not written whole:
    their names, one per line, and that what was there before stays, or where an old item
    waits that could not be put back; those of them in partly (partly new, partly as they
    were) under a heading of their own that says so. */
juce::String getIncompleteMessage (const juce::StringArray& targetNames, const juce::StringArray& setAside = {},
                                  const juce::StringArray& partly = {});

/** The message of the end box of an uninstallation in which some removals were ignored or failed,
    and where each old item waits that could not be put back. */
juce::String getIncompleteRemovalMessage (const juce::StringArray& targetNames, const juce::StringArray& setAside = {});

/** The message of a cancelled pass's box: where each old item waits that could not be put back
    (empty when there is none). */
juce::String getSetAsideMessage (const juce::StringArray& setAside);
