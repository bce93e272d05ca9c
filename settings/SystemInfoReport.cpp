/*
 * Builds a plain-text report on the machine, the user, the running program and the standard
 * folders, and returns it as one string. A single chain of appends asks JUCE for each value in
 * turn and writes a label, the value and the caller's separator, so the order of the chain is the
 * order of the report. Nothing is kept between calls: the time and up-time differ from one report
 * to the next. The text names the user and the computer, which matters wherever it is stored or
 * shown.
 */
#include "settings/SystemInfoReport.h"

namespace
{
    // A feature the CPU lacks is still listed, with "no", so the set of lines is the same on every
    // machine.
    juce::String yesNo (bool b)
    {
        return b ? "yes" : "no";
    }

    // Gives the location as text only; whether the folder exists is not checked here.
    juce::String special (juce::File::SpecialLocationType type)
    {
        return juce::File::getSpecialLocation (type).getFullPathName();
    }
}

juce::String getSystemInfoReport (const juce::String& sep)
{
    using S = juce::SystemStats;
    using F = juce::File;
    // Ends two of the groups whatever sep is; the other groups end with a second sep. With a line
    // break as sep, both give one blank line.
    const juce::String crlf ("\r\n");

    juce::String r;
    // The report starts with sep, and labels carry no space after the colon, so a line reads "CPU
    // has AVX:yes". The up-time comes from a millisecond counter of type double; the cast drops
    // the fraction and picks the 64-bit overload of milliseconds, as an int would overflow after
    // about 24 days.
    r << sep
      << "Time and date:" << juce::Time::getCurrentTime().toString (true, true) << sep
      << "System up-time:" << juce::RelativeTime::milliseconds ((juce::int64) juce::Time::getMillisecondCounterHiRes()).getDescription ("0") << sep
      << "Compilation date:" << juce::Time::getCompilationDate().toString (true, false) << sep << sep

      << "Operating system:" << S::getOperatingSystemName() << sep
      << "Host name:" << S::getComputerName() << sep
      << "Device type:" << S::getDeviceDescription() << sep
      << "User logon name:" << S::getLogonName() << sep
      << "Full user name:" << S::getFullUserName() << sep
      << "User region:" << S::getUserRegion() << sep
      << "User language:" << S::getUserLanguage() << sep
      << "Display language:" << S::getDisplayLanguage() << sep << crlf

      << "Number of logical CPUs:" << S::getNumCpus() << sep
      << "Number of physical CPUs:" << S::getNumPhysicalCpus() << sep
      << "Memory size:" << S::getMemorySizeInMegabytes() << " MB" << sep
      << "CPU vendor:" << S::getCpuVendor() << sep
      << "CPU model:" << S::getCpuModel() << sep
      << "CPU speed:" << S::getCpuSpeedInMegahertz() << " MHz" << sep
      << "CPU has MMX:" << yesNo (S::hasMMX()) << sep
      << "CPU has SSE:" << yesNo (S::hasSSE()) << sep
      << "CPU has SSE2:" << yesNo (S::hasSSE2()) << sep
      << "CPU has SSE3:" << yesNo (S::hasSSE3()) << sep
      << "CPU has SSSE3:" << yesNo (S::hasSSSE3()) << sep
      << "CPU has SSE4.1:" << yesNo (S::hasSSE41()) << sep
      << "CPU has SSE4.2:" << yesNo (S::hasSSE42()) << sep
      << "CPU has 3DNOW:" << yesNo (S::has3DNow()) << sep
      << "CPU has AVX:" << yesNo (S::hasAVX()) << sep
      << "CPU has AVX2:" << yesNo (S::hasAVX2()) << sep
      << "CPU has Neon:" << yesNo (S::hasNeon()) << sep << crlf

      << "Current working directory:" << F::getCurrentWorkingDirectory().getFullPathName() << sep
      << "Current application file:" << special (F::currentApplicationFile) << sep
      << "Current executable file:" << special (F::currentExecutableFile) << sep
      << "Invoked executable file:" << special (F::invokedExecutableFile) << sep << sep

      << "User home folder:" << special (F::userHomeDirectory) << sep
      << "User desktop folder:" << special (F::userDesktopDirectory) << sep
      << "User documents folder:" << special (F::userDocumentsDirectory) << sep
      << "User application data folder:" << special (F::userApplicationDataDirectory) << sep
      << "User music folder:" << special (F::userMusicDirectory) << sep
      << "User movies folder:" << special (F::userMoviesDirectory) << sep
      << "User pictures folder:" << special (F::userPicturesDirectory) << sep
      << "Common application data folder:" << special (F::commonApplicationDataDirectory) << sep
      << "Common documents folder:" << special (F::commonDocumentsDirectory) << sep
      << "Local temp folder:" << special (F::tempDirectory) << sep << sep;

    return r;
}
