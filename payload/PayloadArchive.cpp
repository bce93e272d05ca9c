#include "payload/PayloadArchive.h"

#include <zlib.h>

#if JUCE_LINUX
 #include <sys/mman.h>
#endif

namespace
{
    juce::uint32 read32 (const juce::uint8* p) noexcept   { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint16 read16 (const juce::uint8* p) noexcept   { return juce::ByteOrder::littleEndianShort (p); }

    /** Where the central directory starts, found the way juce::ZipFile finds it, so that the
        records read here are the ones its entries came from; -1 if there is none. */
    juce::int64 findCentralDirectory (const juce::uint8* data, size_t size, int& numEntries)
    {
        if (size < 22)
            return -1;

        const size_t lowest = size > 1048576 ? size - 1048576 : 0;

        for (size_t pos = size - 22 + 1; pos-- > lowest;)
        {
            if (read32 (data + pos) != 0x06054b50 || pos + 22 > size)
                continue;

            numEntries = read16 (data + pos + 10);
            auto offset = (juce::int64) read32 (data + pos + 16);

            if (offset >= 4 && (size_t) offset + 4 <= size && read32 (data + offset) != 0x02014b50
                 && read32 (data + offset - 4) == 0x02014b50)
                offset -= 4;

            return offset;
        }

        return -1;
    }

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

    /** Reads at most maxBytes from stream into data; the number of bytes read. */
    juce::int64 readAtMost (juce::InputStream& stream, juce::int64 maxBytes, juce::MemoryBlock& data)
    {
        juce::MemoryOutputStream out (data, false);
        juce::HeapBlock<char> chunk (65536);
        juce::int64 total = 0;

        while (total < maxBytes)
        {
            const auto wanted = (int) std::min ((juce::int64) 65536, maxBytes - total);
            const auto n = stream.read (chunk, wanted);

            if (n <= 0)
                break;

            out.write (chunk, (size_t) n);
            total += n;
        }

        return total;
    }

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

    using StoredEntry = PayloadArchive::Record;

    /** The central directory's records, walked as juce::ZipFile walks them, so that index i is
        the record of its entry i. */
    std::vector<StoredEntry> readStoredEntries (const juce::uint8* data, size_t size)
    {
        std::vector<StoredEntry> entries;
        int numEntries = 0;
        const auto start = findCentralDirectory (data, size, numEntries);

        if (start < 0 || (size_t) start >= size)
            return entries;

        for (size_t pos = (size_t) start; (int) entries.size() < numEntries;)
        {
            if (pos + 46 > size)
                break;

            const auto* record = data + pos;
            const size_t nameLength = read16 (record + 28);

            if (pos + 46 + nameLength > size)
                break;

            entries.push_back ({ read16 (record + 10), read32 (record + 16), (juce::int64) read32 (record + 20),
                                 (juce::int64) read32 (record + 24), (juce::int64) read32 (record + 42) });
            pos += 46 + nameLength + read16 (record + 30) + read16 (record + 32);
        }

        return entries;
    }

    /** The decompressed size of an intact stored or deflated entry, found by inflating it
        straight from the archive's memory into a reused buffer: the bytes that reading its
        stream to the end yields, without the stream's own buffering and copying. -1 for an
        entry that is not plainly intact; the caller then reads it through its stream. */
    juce::int64 countEntryBytes (const juce::uint8* data, size_t size, const StoredEntry& e,
                                 juce::HeapBlock<unsigned char>& buffer, int bufferSize)
    {
        const auto local = (size_t) e.localHeader;

        if (local + 30 > size || read32 (data + local) != 0x04034b50)
            return -1;

        const auto start = local + 30 + read16 (data + local + 26) + read16 (data + local + 28);

        if (start > size || (size_t) e.compressedSize > size - start)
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
            z.avail_out = (uInt) bufferSize;
            status = inflate (&z, Z_NO_FLUSH);
            total += bufferSize - (juce::int64) z.avail_out;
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

    // The whole archive in one allocation, made before the first write: most of start-up is the
    // memory system handing out the 168 MB page by page, so on Linux the block asks for large
    // pages too. The writes below then only copy.
    payloadStream.preallocate (total);
    adviseLargePages (payloadStream.getData(), total);

    for (int i = 0; i < pieces.count; ++i)
        payloadStream.write (pieces.pieces[i].data, pieces.pieces[i].size);

    // No second copy of the payload: the ZIP reads the stream's own memory.
    auto* input = new juce::MemoryInputStream (payloadStream.getData(), payloadStream.getDataSize(), false);
    archive = std::make_unique<juce::ZipFile> (input, true);

    // JUCE keeps entry names as it finds them, and its UTF-8 walk runs past the end of a name
    // whose last character is cut short. Such a directory is damaged: open it as empty, and
    // the start-up checks report the missing product data as for any broken archive.
    if (! hasValidEntryNames())
        archive = std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (nullptr, 0, false), true);

    readRecords();
}

bool PayloadArchive::hasValidEntryNames() const
{
    for (int i = 0; i < archive->getNumEntries(); ++i)
    {
        const auto& name = archive->getEntry (i)->filename;
        const auto* bytes = name.toRawUTF8();

        if (! juce::CharPointer_UTF8::isValidString (bytes, (int) std::strlen (bytes)))
            return false;
    }

    return true;
}

void PayloadArchive::readRecords()
{
    records = readStoredEntries (static_cast<const juce::uint8*> (payloadStream.getData()), payloadStream.getDataSize());
}

int PayloadArchive::indexOfEntry (const juce::String& name) const
{
    return archive != nullptr ? archive->getIndexOfFileName (name, true) : -1;
}

PayloadArchive::ReadResult PayloadArchive::readVerifiedEntry (int index, juce::MemoryBlock& data) const
{
    data.reset();

    if (archive == nullptr || index < 0 || index >= archive->getNumEntries())
        return ReadResult::cannotOpen;

    std::unique_ptr<juce::InputStream> stream (archive->createStreamForEntry (index));

    if (stream == nullptr)
        return ReadResult::cannotOpen;

    if ((size_t) index >= records.size())
        return ReadResult::damaged;

    const auto& expected = records[(size_t) index];

    // A record that is not the one juce read the entry from (a damaged end of the archive can
    // lead the two searches for the directory apart) checks nothing.
    if (expected.uncompressedSize != archive->getEntry (index)->uncompressedSize)
        return ReadResult::damaged;

    // Read as far as one byte beyond the recorded size, to notice an entry that is longer.
    const auto bytesRead = readAtMost (*stream, expected.uncompressedSize + 1, data);

    if (bytesRead != expected.uncompressedSize)
    {
        data.reset();
        return ReadResult::damaged;
    }

    const auto crc = (juce::uint32) crc32 (0L, static_cast<const Bytef*> (data.getData()), (uInt) data.getSize());

    if (crc != expected.crc)
    {
        data.reset();
        return ReadResult::damaged;
    }

    return ReadResult::ok;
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
    return archive != nullptr ? archive->getNumEntries() : 0;
}

const juce::ZipFile::ZipEntry* PayloadArchive::getEntry (int index) const
{
    return archive != nullptr ? archive->getEntry (index) : nullptr;
}

juce::InputStream* PayloadArchive::createStreamForEntry (const juce::String& name) const
{
    if (archive == nullptr)
        return nullptr;

    if (auto* entry = archive->getEntry (name, true))
        if (auto* stream = archive->createStreamForEntry (*entry))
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

juce::int64 PayloadArchive::getEntryBytesUnder (const juce::String& prefix) const
{
    constexpr int sizingBufferSize = 256 * 1024;
    juce::HeapBlock<unsigned char> buffer;
    juce::int64 total = 0;

    for (int i = 0; i < getNumEntries(); ++i)
    {
        auto* entry = getEntry (i);

        if (! entry->filename.startsWith (prefix) || entry->isSymbolicLink)
            continue;

        // The entry is found by its own name, as createStreamForEntry finds it. Every byte is
        // decompressed and counted, none is kept: inflate writes into one reused buffer.
        const int index = indexOfEntry (entry->filename);

        if (index < 0)
            continue;

        if (buffer == nullptr)
            buffer.malloc (sizingBufferSize);

        if ((size_t) index < records.size() && records[(size_t) index].uncompressedSize == getEntry (index)->uncompressedSize)
        {
            const auto n = countEntryBytes (static_cast<const juce::uint8*> (payloadStream.getData()), payloadStream.getDataSize(),
                                            records[(size_t) index], buffer, sizingBufferSize);

            if (n >= 0)
            {
                total += n;
                continue;
            }
        }

        std::unique_ptr<juce::InputStream> stream (createStreamForEntry (entry->filename));

        if (stream == nullptr)
            continue;

        for (;;)
        {
            const auto n = stream->read (buffer, sizingBufferSize);

            if (n <= 0)
                break;

            total += n;
        }
    }

    return total;
}
