#pragma once

#include "payload/PayloadPieces.h"

/** The payload ZIP, assembled in memory from its stored pieces and kept open for the whole run.

    Every read of product data goes through the queries here. Member order matters: the
    archive reads the memory of payloadStream, so it is declared (and destroyed) after it.
*/
class PayloadArchive
{
public:
    PayloadArchive() = default;

    /** Concatenates the pieces in order and opens the result as a ZIP. */
    void assemble (const PayloadPieces& pieces);

    /** Appends every entry name, in archive order, each followed by "\n". */
    void appendListing (juce::String& log) const;

    /** The decompressed data of the first entry whose name equals name, case ignored;
        null if there is none. The caller owns the stream. */
    juce::InputStream* createStreamForEntry (const juce::String& name) const;

    /** True if some entry's name begins with prefix (case matters). */
    bool hasEntryStartingWith (const juce::String& prefix) const;

    /** The whole content of an entry as text (nothing trimmed); empty if there is none. */
    juce::String readEntryAsText (const juce::String& name) const;

    /** Sum of the decompressed sizes of the entries under prefix, links excluded. */
    juce::int64 getEntryBytesUnder (const juce::String& prefix) const;

    int getNumEntries() const;
    const juce::ZipFile::ZipEntry* getEntry (int index) const;

    /** True if an entry has exactly this name (case matters). */
    bool hasEntryNamed (const juce::String& name) const;

    /** Every entry name in archive order, each followed by "\n". */
    juce::String getEntryListing() const;

    /** Index of the first entry whose name equals name, case ignored (the entry that
        createStreamForEntry reads); -1 if there is none. */
    int indexOfEntry (const juce::String& name) const;

    enum class ReadResult { ok, cannotOpen, damaged };

    /** Reads a whole entry and checks it against the CRC-32 and size that the archive's central
        directory records for it: a damaged payload must never be written as if it were whole. */
    ReadResult readVerifiedEntry (int index, juce::MemoryBlock& data) const;

    /** An entry's central-directory record: how and where its data is stored, and what it
        must decompress to. */
    struct Record
    {
        int method;
        juce::uint32 crc;
        juce::int64 compressedSize, uncompressedSize, localHeader;
    };

    const void* getData() const noexcept        { return payloadStream.getData(); }
    size_t getDataSize() const noexcept         { return payloadStream.getDataSize(); }

private:
    void readRecords();
    bool hasValidEntryNames() const;


    juce::MemoryOutputStream payloadStream { 0 };
    std::unique_ptr<juce::ZipFile> archive;
    std::vector<Record> records;     // per entry, in the order of the archive's entries

    JUCE_DECLARE_NON_COPYABLE (PayloadArchive)
};
