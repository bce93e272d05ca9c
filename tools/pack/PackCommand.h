#pragma once

#include <juce_core/juce_core.h>
#include <ostream>

/** The command line of pluginsetup-pack: check a product, write the ZIP and the assembler
    source the build embeds, and optionally build the installer with it. */
namespace PackCommand
{
    struct Options
    {
        juce::File product;             // a product folder or a .zip
        juce::File zipOut, asmOut;      // empty: not written
        juce::File exeBuildDir;         // --exe: the folder that receives the installer; empty: no build
        juce::File cacheDir;            // --cache: where --exe builds; empty: <project>/build-pack
        juce::File projectDir;          // the PluginSetup sources --exe configures
        juce::File signCertificate;     // --sign: a .pfx to sign the Windows installer with
        juce::File signPasswordFile;    // its password; empty: from PLUGINSETUP_SIGN_PASSWORD
        juce::String timestampUrl;      // an RFC 3161 time-stamping service; empty: none
        bool allowBroken = false;
        bool help = false;
    };

    /** Parses the arguments (relative paths against cwd); false with a message on a bad command line. */
    bool parse (const juce::StringArray& args, const juce::File& cwd, Options& options, juce::String& error);

    juce::String usage();

    /** "[#####.....]  45%": a bar of the given width for a fraction 0..1. */
    juce::String progressBar (double fraction, int width = 40);

    /** The commands --exe runs, in order, each as its argument list: configure and build the
        Linux installer in nativeBuildDir, then scripts/build-windows when the project has one
        (into windowsBuildDir, with the packer of the Linux build), with every time the build
        embeds taken from sourceDateEpoch. */
    juce::Array<juce::StringArray> exeBuildCommands (const Options& options, const juce::File& zip,
                                                     const juce::String& sourceDateEpoch);

    /** The folder the builds of --exe live in, reused by the next run: --cache, or the project's
        build-pack/. */
    juce::File buildCacheDir (const Options& options);
    juce::File nativeBuildDir (const Options& options);
    juce::File windowsBuildDir (const Options& options);

    /** The time reproducible builds embed, in seconds since 1970: SOURCE_DATE_EPOCH when it is set,
        otherwise the time of the project's last commit, otherwise that of its CMakeLists.txt. */
    juce::String sourceDateEpoch (const juce::File& projectDir);

    /** The line sha256sum -c reads for file, which it looks for beside the line's own file. */
    juce::String checksumLine (const juce::String& sha256, const juce::File& file);

    /** The environment variable --sign reads the certificate's password from, when no
        --sign-password-file is given. */
    constexpr auto signPasswordVariable = "PLUGINSETUP_SIGN_PASSWORD";

    /** Runs the whole command. Problems and the summary go to out, failures and the progress bar to
        err (the bar only when showProgress). Returns the process exit code: 0, 1 for a failure,
        2 for a bad command line, 3 for a product that fails its checks. */
    int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress);

    constexpr int exitFailure = 1, exitUsage = 2, exitBrokenProduct = 3;

    /** Folders whose files add up to at least this many bytes get a progress bar while they are packed. */
    constexpr juce::int64 progressThresholdBytes = 5 * 1000 * 1000;
}
