// Reading one entry in pieces: the way every file of the payload reaches the disk, so that an
// entry of any size needs no more memory than one piece.
#include "payload/PayloadArchive.h"

#include <zlib.h>

/** The entry's stored data in the archive's memory, copied (stored) or inflated (deflate)
    straight into the reader's caller's buffer. */
struct PayloadArchive::EntryReader::Inflater
{
    Inflater (const juce::uint8* start, juce::int64 storedSize, bool deflated)
        : next (start), left (storedSize), inflating (deflated)
    {
        if (inflating)
            usable = initialised = inflateInit2 (&z, -MAX_WBITS) == Z_OK;
    }

    ~Inflater()
    {
        // (Also after the data turned out broken: the stream holds its window until then.)
        if (initialised)
            inflateEnd (&z);
    }

    /** The next bytes, at most maxBytes; 0 at the end of the data, -1 when it is broken. */
    int produce (void* dest, int maxBytes)
    {
        if (! usable)
            return -1;

        if (! inflating)
        {
            const auto n = (int) juce::jmin ((juce::int64) maxBytes, left);
            std::memcpy (dest, next, (size_t) n);
            next += n;
            left -= n;
            return n;
        }

        if (finished)
            return 0;

        z.next_out = static_cast<Bytef*> (dest);
        z.avail_out = (uInt) maxBytes;

        while (z.avail_out > 0 && ! finished)
        {
            // Handed on in slices that uInt can hold, whatever the entry's size.
            if (z.avail_in == 0 && left > 0)
            {
                z.next_in = const_cast<Bytef*> (next);
                z.avail_in = (uInt) juce::jmin (left, (juce::int64) (1 << 30));
                next += z.avail_in;
                left -= z.avail_in;
            }

            const auto status = inflate (&z, Z_NO_FLUSH);
            finished = status == Z_STREAM_END;

            // Z_BUF_ERROR with nothing left to give: the data ends before the stream does.
            if (! finished && status != Z_OK)
            {
                usable = false;
                break;
            }
        }

        const auto n = maxBytes - (int) z.avail_out;
        return n > 0 || usable ? n : -1;
    }

    z_stream z {};
    const juce::uint8* next;
    juce::int64 left;
    bool inflating, usable = true, initialised = false, finished = false;
};

PayloadArchive::EntryReader::EntryReader (const PayloadArchive& owner, int index)
{
    if (owner.archive == nullptr || index < 0 || index >= owner.archive->getNumEntries())
        return;

    // Straight from the archive's memory, without juce's stream: that one shares a position
    // with every other stream of the archive, and this read may run on another thread.
    if (owner.readsEntryInPlace (index))
    {
        const auto& record = owner.records[(size_t) index];
        const auto* bytes = static_cast<const juce::uint8*> (owner.data);
        openResult = ReadResult::ok;
        expectedSize = record.uncompressedSize;
        expectedCrc = record.crc;
        inflater = std::make_unique<Inflater> (bytes + findEntryDataStart (bytes, owner.size, record),
                                               record.compressedSize, record.method == 8);
        return;
    }

    stream.reset (owner.archive->createStreamForEntry (index));

    if (stream == nullptr)
        return;

    openResult = ReadResult::damaged;
    damaged = true;

    if ((size_t) index >= owner.records.size())
        return;

    const auto& record = owner.records[(size_t) index];

    // A record that is not the one juce read the entry from (a damaged end of the archive can
    // lead the two searches for the directory apart) checks nothing.
    if (record.uncompressedSize != owner.archive->getEntry (index)->uncompressedSize)
        return;

    openResult = ReadResult::ok;
    damaged = false;
    expectedSize = record.uncompressedSize;
    expectedCrc = record.crc;
}

PayloadArchive::EntryReader::~EntryReader() = default;

int PayloadArchive::EntryReader::produce (void* dest, int maxBytes)
{
    if (inflater != nullptr)
        return inflater->produce (dest, maxBytes);

    return juce::jmax (0, stream->read (dest, maxBytes));
}

int PayloadArchive::EntryReader::read (void* dest, int maxBytes)
{
    if (damaged || maxBytes <= 0)
        return -1;

    if (ended)
        return 0;

    const auto n = produce (dest, maxBytes);

    if (n == 0)
    {
        ended = true;
        damaged = total != expectedSize || crc != expectedCrc;
        return damaged ? -1 : 0;
    }

    // Longer than recorded: noticed at the first byte too many, not at the end of a flood.
    damaged = n < 0 || total + n > expectedSize;

    if (damaged)
        return -1;

    total += n;
    crc = (juce::uint32) crc32 (crc, static_cast<const Bytef*> (dest), (uInt) n);
    return n;
}
