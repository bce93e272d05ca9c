/*
 * Checks the text getSystemInfoReport builds around the line separator it is given. Each test
 * passes a different separator and looks for exact fragments; values that depend on the machine
 * are read from JUCE at run time, so the expectations hold on whichever computer runs them.
 */
#include <gtest/gtest.h>

#include "settings/SystemInfoReport.h"

TEST (SystemInfoReport, BlocksWithCrLf)
{
    const auto report = getSystemInfoReport ("\r\n");
    const auto lines = juce::StringArray::fromTokens (report, "\n", {});

    ASSERT_TRUE (report.startsWith ("\r\nTime and date:"));
    EXPECT_TRUE (report.endsWith ("\r\n\r\n"));
    EXPECT_FALSE (report.endsWith ("\r\n\r\n\r\n"));

    // Five blocks, each introduced by an empty line.
    const juce::StringArray firstOfBlock { "Time and date:", "Operating system:", "Number of logical CPUs:",
                                           "Current working directory:", "User home folder:" };
    int block = 0;

    for (int i = 0; i < lines.size(); ++i)
    {
        // Splitting at "\n" leaves the "\r" on each line, so an empty line reads "\r". The
        // report's closing empty line is followed by an empty last token, which keeps it from
        // counting as a sixth block.
        if (lines[i] == "\r" && i + 1 < lines.size() && lines[i + 1].isNotEmpty())
        {
            // Past its end the array yields an empty string, which any line starts with, so the
            // next check would pass for an extra block.
            ASSERT_LT (block, firstOfBlock.size());
            EXPECT_TRUE (lines[i + 1].startsWith (firstOfBlock[block])) << lines[i + 1];
            ++block;
        }
    }

    EXPECT_EQ (block, 5);
    EXPECT_TRUE (report.contains ("\r\nLocal temp folder:" + juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName() + "\r\n\r\n"));
}

// With "|" as separator, a "\r\n" in the report can't have come from the argument.
TEST (SystemInfoReport, FixedCrLfAfterTwoLinesWhateverTheSeparator)
{
    const auto report = getSystemInfoReport ("|");

    EXPECT_TRUE (report.startsWith ("|Time and date:"));
    EXPECT_TRUE (report.contains ("Display language:" + juce::SystemStats::getDisplayLanguage() + "|\r\nNumber of logical CPUs:"));
    EXPECT_TRUE (report.contains ("CPU has Neon:no|\r\nCurrent working directory:")
                 || report.contains ("CPU has Neon:yes|\r\nCurrent working directory:"));
    EXPECT_TRUE (report.contains ("Compilation date:"));
    EXPECT_TRUE (report.contains ("||Operating system:"));
    // Fails as well when there is no newline: -1 against 0.
    EXPECT_EQ (report.indexOf ("\n"), report.indexOf ("\r\n") + 1);
}

TEST (SystemInfoReport, LabelsAreFollowedDirectlyByTheirValues)
{
    const auto report = getSystemInfoReport ("\n");

    EXPECT_TRUE (report.contains (juce::String ("CPU has AVX2:") + (juce::SystemStats::hasAVX2() ? "yes\n" : "no\n")));
    // The closing "\n" pins the whole value: with 8 CPUs, "80" would not match.
    EXPECT_TRUE (report.contains ("Number of logical CPUs:" + juce::String (juce::SystemStats::getNumCpus()) + "\n"));
    EXPECT_TRUE (report.contains ("Memory size:" + juce::String (juce::SystemStats::getMemorySizeInMegabytes()) + " MB\n"));
    EXPECT_TRUE (report.contains ("User logon name:" + juce::SystemStats::getLogonName() + "\n"));
    EXPECT_TRUE (report.contains ("Operating system:" + juce::SystemStats::getOperatingSystemName() + "\n"));
}
