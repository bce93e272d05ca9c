#pragma once

#include <juce_core/juce_core.h>

/** Checks a product archive against everything the installer demands of it at the user's,
    before it is embedded: the metaData/ entries, the entry each target row looks for, the
    folder layout that folder extraction relies on, names that could leave the item folder,
    entries the installer could not read, and the size of the payload.

    Every problem says which entry it concerns and what the installer would do with it on the
    user's machine (the message box and the exit code), so that a vendor can fix it before a
    user ever sees it. */
namespace ProductCheck
{
    constexpr juce::int64 pieceSize = 1000000;

    /** Above this size the 32-bit installer risks not starting at all: it reads the archive
        where the program image holds it, and the whole image must fit one free stretch of its
        address space below Windows' own libraries (about 1.8 GB of the 4 GB that a
        large-address-aware 32-bit program has on 64-bit Windows). The rest of what it needs
        (about a tenth of the archive and 80 MB, measured by scripts/bench up to 0.9 GB) fits the
        other half of the address space. */
    constexpr juce::int64 largeArchiveBytes = 1500 * pieceSize;

    struct Problem
    {
        enum class Severity { error, warning };

        Severity severity = Severity::error;
        juce::String entry;         // the entry name concerned (may be a prefix or a folder)
        juce::String what;          // what is wrong with it
        juce::String atUser;        // what the installer does at the user's, in words
        juce::String boxTitle;      // the box the installer shows, if any
        juce::String boxText;       // its text (or, for extraction failures, the part that names the entry)
        int exitCode = 0;           // the exit code it causes, 0 if none

        bool isError() const noexcept { return severity == Severity::error; }

        /** One line: "error: ENTRY: WHAT -> AT USER"; line breaks inside are shown as \n. */
        juce::String toLine() const;
    };

    /** One row of the installer's target list, as the archive makes it. */
    struct Target
    {
        juce::String name;          // the row's name: "VST3 64bit", "ContentLibrary", ...
        juce::String archivePath;   // the entry (file targets) or prefix (folder targets) it installs
        bool isFolder = false;
        bool found = false;         // the row's archive check passes
        int numEntries = 0;         // entries installed by the row (folders included)
        juce::int64 bytes = 0;      // their decompressed size
    };

    struct Report
    {
        juce::Array<Problem> problems;
        juce::Array<Target> targets;        // in the installer's row order
        juce::String productName;           // as the installer reads it (not trimmed)
        juce::int64 archiveBytes = 0;
        juce::int64 uncompressedBytes = 0;
        int numEntries = 0;
        int numPieces = 0;

        int countErrors() const;
        int countWarnings() const;
        bool passes() const             { return countErrors() == 0; }

        /** The exit code the installer would end with (the one set last), 0 if none. */
        int installerExitCode() const;

        /** The problems, one line each, errors first; with allowBroken errors are printed as warnings. */
        juce::String describeProblems (bool allowBroken = false) const;

        /** The table of targets, sizes and pieces. */
        juce::String summaryTable() const;
    };

    /** Checks the archive held in memory. */
    Report checkArchive (const juce::MemoryBlock& zipData);

    /** Checks a ZIP file; an unreadable file is reported as an error. */
    Report checkZipFile (const juce::File& zipFile);

    /** Why an entry name could resolve outside the folder it is extracted into; empty if it cannot. */
    juce::String escapeReason (const juce::String& name);

    /** The text with line breaks, tabs and other control characters made visible (\n, \t, \x..). */
    juce::String visible (const juce::String& text);
}
