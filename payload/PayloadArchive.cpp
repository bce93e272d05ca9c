#include "payload/PayloadArchive.h"

#include <zlib.h>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

namespace
{
    /** An entry's data that does not tell the length the archive's directory claims for it.
        juce's readers reserve memory for the whole claimed length before reading a byte; a
        damaged directory could claim 4 GB for an entry of a few bytes. Without the claim they
        grow their buffers with the data that really arrives. */
    class UnclaimedLengthStream : public juce::InputStream
    {
    public:
        explicit UnclaimedLengthStream (juce::InputStream* s) : source (s) {}

        juce::int64 getTotalLength() override           { return -1; }
        bool isExhausted() override                     { return source->isExhausted(); }
        int read (void* dest, int numBytes) override    { return source->read (dest, numBytes); }
        juce::int64 getPosition() override              { return source->getPosition(); }
        bool setPosition (juce::int64 pos) override     { return source->setPosition (pos); }

    private:
        std::unique_ptr<juce::InputStream> source;
    };

    /** Asks for transparent huge pages over a large block, where the system has them: each
        2 MB page is then one page fault instead of 512. A hint only; nothing depends on it. */
    void adviseLargePages (const void* block, size_t size)
    {
       #if JUCE_LINUX
        const auto hugePage = (uintptr_t) 2 * 1024 * 1024;
        const auto start = ((uintptr_t) block + hugePage - 1) & ~(hugePage - 1);
        const auto end = ((uintptr_t) block + size) & ~(hugePage - 1);

        if (end > start)
            madvise ((void*) start, end - start, MADV_HUGEPAGE);
       #else
        juce::ignoreUnused (block, size);
       #endif
    }

    /** True when every piece begins where the one before it ends. */
    bool liesInOrder (const PayloadPieces& pieces)
    {
        for (int i = 1; i < pieces.count; ++i)
            if (static_cast<const char*> (pieces.pieces[i - 1].data) + pieces.pieces[i - 1].size != pieces.pieces[i].data)
                return false;

        return pieces.count > 0;
    }

    /** Deflate cannot expand a byte of its stream to more than 1032 bytes. */
    constexpr juce::int64 deflateMaxRatio = 1032;

    constexpr int sizingBufferSize = 256 * 1024;

    /** The decompressed size of an intact stored or deflated entry, found by inflating it
        straight from the archive's memory into a reused buffer: the bytes that reading its
        stream to the end yields, without the stream's own buffering and copying. -1 for an
        entry that is not plainly intact; the caller then reads it through its stream. */
    juce::int64 inflatedSize (const juce::uint8* data, size_t size, const CentralRecord& e,
                              juce::HeapBlock<unsigned char>& buffer)
    {
        const auto start = findEntryDataStart (data, size, e);

        if (start < 0)
            return -1;

        if (e.method == 0)
            return e.compressedSize;

        if (e.method != 8)
            return -1;

        z_stream z {};

        if (inflateInit2 (&z, -MAX_WBITS) != Z_OK)
            return -1;

        z.next_in = const_cast<Bytef*> (data + start);
        z.avail_in = (uInt) e.compressedSize;
        juce::int64 total = 0;
        int status = Z_OK;

        while (status == Z_OK)
        {
            z.next_out = buffer;
            z.avail_out = (uInt) sizingBufferSize;
            status = inflate (&z, Z_NO_FLUSH);
            total += sizingBufferSize - (juce::int64) z.avail_out;
        }

        inflateEnd (&z);
        return status == Z_STREAM_END ? total : -1;
    }
}

void PayloadArchive::assemble (const PayloadPieces& pieces)
{
    size_t total = 0;

    for (int i = 0; i < pieces.count; ++i)
        total += pieces.pieces[i].size;

    if (liesInOrder (pieces))
    {
        // The program image stores the pieces back to back: read them there, never writing to
        // them, and hold no second copy of the payload.
        open (pieces.pieces[0].data, total);
        inPlace = true;
        return;
    }

    // Pieces elsewhere are copied in their order into one allocation, made before the first
    // write: on Linux the block asks for large pages too, so that the memory system hands
    // it out quickly. The writes below then only copy.
    payloadStream.preallocate (total);
    adviseLargePages (payloadStream.getData(), total);

    for (int i = 0; i < pieces.count; ++i)
        payloadStream.write (pieces.pieces[i].data, pieces.pieces[i].size);

    open (payloadStream.getData(), payloadStream.getDataSize());
    inPlace = false;
}

void PayloadArchive::open (const void* bytes, size_t numBytes)
{
    data = bytes;
    size = numBytes;

    // The ZIP reads that memory itself, without a copy of its own.
    archive = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (data, size, false), true);
    records = readCentralDirectory (static_cast<const juce::uint8*> (data), size);

    // A name that cannot be decoded safely makes the directory damaged: open it as empty, and
    // the start-up checks report the missing product data as for any broken archive.
    if (! takeEntryNames())
    {
        archive = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (nullptr, 0, false), true);
        records.clear();
        entries.clear();
    }
}

bool PayloadArchive::takeEntryNames()
{
    entries.clear();
    undecodableNames.clear();

    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        auto entry = *archive->getEntry (i);

        if ((size_t) i < records.size() && records[(size_t) i].uncompressedSize == entry.uncompressedSize)
        {
            const auto& record = records[(size_t) i];

            if (record.nameDecodes)
                entry.filename = record.name;
            else
                undecodableNames.add (record.rawName);
        }
        else
        {
            // No record of its own (a damaged end of the archive led the two searches for the
            // directory apart): juce read the name as UTF-8, and its walk runs past the end of
            // a name whose last character is cut short.
            const auto* bytes = entry.filename.toRawUTF8();

            if (! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
                undecodableNames.add (entry.filename);
        }

        entries.push_back (std::move (entry));
    }

    return undecodableNames.isEmpty();
}

int PayloadArchive::indexOfEntry (const juce::String& name) const
{
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].filename.equalsIgnoreCase (name))
            return (int) i;

    return -1;
}

PayloadArchive::ReadResult PayloadArchive::readVerifiedEntry (int index, juce::MemoryBlock& block) const
{
    block.reset();
    EntryReader reader (*this, index);

    if (reader.getOpenResult() != ReadResult::ok)
        return reader.getOpenResult();

    juce::MemoryOutputStream out (block, false);
    juce::HeapBlock<char> chunk (65536);

    for (;;)
    {
        const auto n = reader.read (chunk, 65536);

        if (n == 0)
            return ReadResult::ok;

        if (n < 0)
            break;

        out.write (chunk, (size_t) n);
    }

    out.reset();
    block.reset();
    return ReadResult::damaged;
}

void PayloadArchive::appendListing (juce::String& log) const
{
    log << getEntryListing();
}

juce::String PayloadArchive::getEntryListing() const
{
    juce::String listing;

    for (int i = 0; i < getNumEntries(); ++i)
        listing << getEntry (i)->filename << "\n";

    return listing;
}

int PayloadArchive::getNumEntries() const
{
    return (int) entries.size();
}

const juce::ZipFile::ZipEntry* PayloadArchive::getEntry (int index) const
{
    return index >= 0 && (size_t) index < entries.size() ? &entries[(size_t) index] : nullptr;
}

juce::InputStream* PayloadArchive::createStreamForEntry (const juce::String& name) const
{
    const auto index = indexOfEntry (name);

    if (index >= 0)
        if (auto* stream = archive->createStreamForEntry (index))
            return new UnclaimedLengthStream (stream);

    return nullptr;
}

bool PayloadArchive::hasEntryStartingWith (const juce::String& prefix) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (getEntry (i)->filename.startsWith (prefix))
            return true;

    return false;
}

bool PayloadArchive::hasEntryNamed (const juce::String& name) const
{
    for (int i = 0; i < getNumEntries(); ++i)
        if (getEntry (i)->filename == name)
            return true;

    return false;
}

juce::String PayloadArchive::readEntryAsText (const juce::String& name) const
{
    std::unique_ptr<juce::InputStream> stream (createStreamForEntry (name));

    if (stream == nullptr)
        return {};

    return stream->readEntireStreamAsString();
}

//==============================================================================
bool PayloadArchive::hasPlausibleRecord (int index) const
{
    if ((size_t) index >= records.size())
        return false;

    const auto& r = records[(size_t) index];

    // The record must be the one juce read the entry from, its data must lie inside the
    // archive, and it must not claim more than that data can hold.
    if (r.uncompressedSize != entries[(size_t) index].uncompressedSize || r.isEncrypted()
         || findEntryDataStart (static_cast<const juce::uint8*> (data), size, r) < 0)
        return false;

    if (r.method == 0)
        return r.uncompressedSize == r.compressedSize;

    return r.method == 8 && r.uncompressedSize <= r.compressedSize * deflateMaxRatio;
}

juce::int64 PayloadArchive::countEntryBytes (int index, juce::HeapBlock<unsigned char>& buffer) const
{
    if (buffer == nullptr)
        buffer.malloc (sizingBufferSize);

    // Every byte is decompressed and counted, none is kept: inflate writes into one reused buffer.
    if ((size_t) index < records.size() && records[(size_t) index].uncompressedSize == entries[(size_t) index].uncompressedSize)
    {
        const auto n = inflatedSize (static_cast<const juce::uint8*> (data), size, records[(size_t) index], buffer);

        if (n >= 0)
            return n;
    }

    std::unique_ptr<juce::InputStream> stream (archive->createStreamForEntry (index));

    if (stream == nullptr)
        return 0;

    // Without the claimed length, as createStreamForEntry hands it out.
    UnclaimedLengthStream unclaimed (stream.release());
    juce::int64 total = 0;

    for (;;)
    {
        const auto n = unclaimed.read (buffer, sizingBufferSize);

        if (n <= 0)
            break;

        total += n;
    }

    return total;
}

juce::int64 PayloadArchive::sizeOfEntry (int index, juce::HeapBlock<unsigned char>& buffer, bool counting) const
{
    if (! counting && hasPlausibleRecord (index))
        return records[(size_t) index].uncompressedSize;

    return countEntryBytes (index, buffer);
}

juce::int64 PayloadArchive::sumUnder (const juce::String& prefix, bool counting) const
{
    juce::HeapBlock<unsigned char> buffer;
    juce::int64 total = 0;

    for (auto& entry : entries)
    {
        if (! entry.filename.startsWith (prefix) || entry.isSymbolicLink)
            continue;

        // The entry is found by its own name, as createStreamForEntry finds it.
        const int index = indexOfEntry (entry.filename);

        if (index >= 0)
            total += sizeOfEntry (index, buffer, counting);
    }

    return total;
}

juce::int64 PayloadArchive::getEntryBytesUnder (const juce::String& prefix) const
{
    return sumUnder (prefix, false);
}

juce::int64 PayloadArchive::countEntryBytesUnder (const juce::String& prefix) const
{
    return sumUnder (prefix, true);
}

juce::int64 PayloadArchive::getEntryBytes (const juce::String& name) const
{
    juce::HeapBlock<unsigned char> buffer;
    const auto index = indexOfEntry (name);
    return index >= 0 ? sizeOfEntry (index, buffer, false) : 0;
}

juce::int64 PayloadArchive::countEntryBytes (const juce::String& name) const
{
    juce::HeapBlock<unsigned char> buffer;
    const auto index = indexOfEntry (name);
    return index >= 0 ? countEntryBytes (index, buffer) : 0;
}
