#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Kept apart from the installer's own reading of the central directory (payload/), which is
// what the benchmarks measure, not what they measure it against.
namespace BenchZip
{
    /** The entries of a ZIP as its central directory records them, read straight from its bytes. */
    struct CentralEntry
    {
        juce::String name;
        int method;
        juce::int64 compressedSize, uncompressedSize, localHeader;
        bool isLink;

        bool isFolder() const   { return name.endsWith ("/"); }
    };

    std::vector<CentralEntry> readCentralDirectory (const juce::uint8* data, size_t size);

    /** Inflates one entry with zlib straight from the ZIP's bytes into buffer, which is used over
        and over when the entry holds more than it takes (the bytes are then thrown away). Returns
        the number of bytes the entry inflated to. */
    juce::int64 inflateEntry (const juce::uint8* zip, const CentralEntry& entry, unsigned char* buffer, size_t bufferSize);

    /** The physical floors of an install pass over zip, measured on the file system of folder (which
        must not exist yet; it is removed again afterwards), and printed as one "floors key=value ..."
        line:
          inflate_one    every entry inflated on one thread, the bytes thrown away
          inflate_all    the same on every core, the entries split between the threads by size
                         (inflate_all_cpu: the CPU seconds of all its threads together)
          write_each     the bytes of every file written into folder, each flushed (fsync) as it is
                         written; the bytes are inflated into memory beforehand, untimed
          write_batch    the same, every file's write-back started as it is written and each file
                         flushed (fsync) after the last was written
        Returns non-zero when an entry does not inflate to the size its record gives, or a write fails. */
    int runFloors (const juce::File& zip, const juce::File& folder);
}
