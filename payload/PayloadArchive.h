#pragma once

#include "payload/PayloadPieces.h"
#include "payload/CentralDirectory.h"

/** The payload ZIP, opened over its stored pieces and kept open for the whole run.

    Every read of product data goes through the queries here. Pieces that lie back to back in
    order (as the program image stores them) are read where they are; others are copied into
    one block first. Member order matters: the archive reads that block, so it is declared (and
    destroyed) after it.
*/
class PayloadArchive
{
public:
    PayloadArchive() = default;

    /** Opens the concatenation of the pieces, in order, as a ZIP. */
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

    /** Sum of the decompressed sizes of the entries under prefix, links excluded: the sizes the
        central directory records, where they are plausible (see getEntryBytes). */
    juce::int64 getEntryBytesUnder (const juce::String& prefix) const;

    /** The decompressed size of the entry createStreamForEntry reads (0 if there is none): the
        size its record states when the record is plausible, otherwise what reading it to its
        end yields. Writing an entry checks it against that record anyway. */
    juce::int64 getEntryBytes (const juce::String& name) const;

    /** The same figures found by decompressing every entry to its end. */
    juce::int64 countEntryBytesUnder (const juce::String& prefix) const;
    juce::int64 countEntryBytes (const juce::String& name) const;

    int getNumEntries() const;
    const juce::ZipFile::ZipEntry* getEntry (int index) const;

    /** True if an entry has exactly this name (case matters). */
    bool hasEntryNamed (const juce::String& name) const;

    /** Every entry name in archive order, each followed by "\n". */
    juce::String getEntryListing() const;

    /** Index of the first entry whose name equals name, case ignored (the entry that
        createStreamForEntry reads); -1 if there is none. */
    int indexOfEntry (const juce::String& name) const;

    /** True when an EntryReader of the entry reads it straight from the archive's memory (its
        record is plausible): such a read touches nothing another read changes, so that it may
        run on a thread of its own. Other entries are read through juce's stream. */
    bool readsEntryInPlace (int index) const    { return hasPlausibleRecord (index); }

    enum class ReadResult { ok, cannotOpen, damaged };

    /** Reads a whole entry and checks it against the CRC-32 and size that the archive's central
        directory records for it: a damaged payload must never be written as if it were whole.
        For small entries (a link's text); files are written through an EntryReader. */
    ReadResult readVerifiedEntry (int index, juce::MemoryBlock& data) const;

    /** Reads one entry in pieces as large as its caller asks for, holding no more of it than
        that: the size is counted and the CRC-32 computed as the pieces pass, and both are
        compared with what the central directory records once the entry ends. An intact entry is
        inflated straight from the archive's memory into the caller's buffer. */
    class EntryReader
    {
    public:
        EntryReader (const PayloadArchive& owner, int index);
        ~EntryReader();

        /** ok, cannotOpen (no such entry, or it cannot be read), or damaged (its record does not
            belong to it: every read then fails). */
        ReadResult getOpenResult() const noexcept   { return openResult; }

        /** Fills dest with up to maxBytes of the entry and returns how many; 0 once the entry
            has ended whole (size and CRC-32 as recorded), -1 when it is damaged. The signature
            of FileSystem::ChunkSource. */
        int read (void* dest, int maxBytes);

    private:
        int produce (void* dest, int maxBytes);

        ReadResult openResult = ReadResult::cannotOpen;
        juce::int64 expectedSize = 0, total = 0;
        juce::uint32 expectedCrc = 0, crc = 0;
        bool damaged = false, ended = false;

        std::unique_ptr<juce::InputStream> stream;      // for an entry that is not plainly intact
        struct Inflater;
        std::unique_ptr<Inflater> inflater;             // or straight from the archive's memory

        JUCE_DECLARE_NON_COPYABLE (EntryReader)
    };

    using Record = CentralRecord;

    /** The stored names that made the archive unreadable (printable), when assembly refused it. */
    const juce::StringArray& getUndecodableNames() const noexcept   { return undecodableNames; }

    const void* getData() const noexcept        { return data; }
    size_t getDataSize() const noexcept         { return size; }

    /** True when the archive is read where its pieces lie, without a copy. */
    bool readsPiecesInPlace() const noexcept    { return inPlace; }

private:
    void open (const void* bytes, size_t numBytes);
    bool takeEntryNames();
    bool hasPlausibleRecord (int index) const;
    juce::int64 countEntryBytes (int index, juce::HeapBlock<unsigned char>& buffer) const;
    juce::int64 sizeOfEntry (int index, juce::HeapBlock<unsigned char>& buffer, bool counting) const;
    juce::int64 sumUnder (const juce::String& prefix, bool counting) const;

    juce::MemoryOutputStream payloadStream { 0 };     // the copy, for pieces that do not lie in order
    const void* data = nullptr;
    size_t size = 0;
    bool inPlace = false;
    std::unique_ptr<juce::ZipFile> archive;
    std::vector<Record> records;                      // per entry, in the order of the archive's entries
    std::vector<juce::ZipFile::ZipEntry> entries;     // juce's entries, with their names decoded
    juce::StringArray undecodableNames;

    JUCE_DECLARE_NON_COPYABLE (PayloadArchive)
};
