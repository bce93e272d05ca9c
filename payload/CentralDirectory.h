#pragma once

#include <juce_core/juce_core.h>

/** What a ZIP's central directory records for one entry, read straight from the archive's
    bytes: how and where its data is stored, what it must decompress to, and its name. */
struct CentralRecord
{
    int method = 0;
    juce::uint16 flags = 0;
    juce::uint32 crc = 0;
    juce::int64 compressedSize = 0, uncompressedSize = 0, localHeader = 0;
    juce::String name;              // decoded (see EntryNames.h); empty when it cannot be
    juce::String rawName;           // a name that does not decode: its bytes, made printable
    bool nameDecodes = false;

    bool isEncrypted() const noexcept   { return (flags & 1) != 0; }
};

/** The central directory's records, found and walked as juce::ZipFile finds and walks them,
    so that record i belongs to its entry i. Empty when there is no directory. */
std::vector<CentralRecord> readCentralDirectory (const juce::uint8* data, size_t size);

/** Where an entry's stored data starts, found through its local header, or -1 when the local
    header or the recorded compressed size would lie outside the archive. */
juce::int64 findEntryDataStart (const juce::uint8* data, size_t size, const CentralRecord& record);
