/*
 * Reads a ZIP's bookkeeping from memory in two stages: readCentralDirectory finds the end record
 * from the back, takes the entry count and the directory's offset from it and walks the records in
 * order; findEntryDataStart then turns one record into the position of its data. Lengths and
 * offsets come from the archive itself, so they are compared with its size before they are
 * followed.
 */
#include "payload/CentralDirectory.h"
#include "payload/EntryNames.h"

namespace
{
    juce::uint32 read32 (const juce::uint8* p) noexcept   { return juce::ByteOrder::littleEndianInt (p); }
    juce::uint16 read16 (const juce::uint8* p) noexcept   { return juce::ByteOrder::littleEndianShort (p); }

    constexpr juce::uint16 utf8NameFlag = 1 << 11;

    /** Where the central directory starts, found the way juce::ZipFile finds it, so that the
        records read here are the ones its entries came from; -1 if there is none. */
    juce::int64 findCentralDirectory (const juce::uint8* data, size_t size, int& numEntries)
    {
        if (size < 22)
            return -1;

        const size_t lowest = size > 1048576 ? size - 1048576 : 0;

        // The test comes before the decrement, so the first position tried is size - 22 and the
        // unsigned counter never wraps inside the body. The signature nearest the end wins.
        for (size_t pos = size - 22 + 1; pos-- > lowest;)
        {
            if (read32 (data + pos) != 0x06054b50 || pos + 22 > size)
                continue;

            numEntries = read16 (data + pos + 10);
            // The recorded offset may be moved back by four: 1000 becomes 996 when the record
            // signature stands at 996 and not at 1000.
            auto offset = (juce::int64) read32 (data + pos + 16);

            // Compared without adding to the offset: in a 32-bit build that sum can wrap.
            if (offset >= 4 && (juce::uint64) offset <= (juce::uint64) size - 4 && read32 (data + offset) != 0x02014b50
                 && read32 (data + offset - 4) == 0x02014b50)
                offset -= 4;

            return offset;
        }

        return -1;
    }
}

std::vector<CentralRecord> readCentralDirectory (const juce::uint8* data, size_t size)
{
    std::vector<CentralRecord> records;
    int numEntries = 0;
    const auto start = findCentralDirectory (data, size, numEntries);

    if (start < 0 || (size_t) start >= size)
        return records;

    for (size_t pos = (size_t) start; (int) records.size() < numEntries;)
    {
        if (pos + 46 > size)
            break;

        const auto* header = data + pos;
        const size_t nameLength = read16 (header + 28);

        if (pos + 46 + nameLength > size)
            break;

        CentralRecord r;
        r.method = read16 (header + 10);
        r.flags = read16 (header + 8);
        r.crc = read32 (header + 16);
        r.compressedSize = (juce::int64) read32 (header + 20);
        r.uncompressedSize = (juce::int64) read32 (header + 24);
        r.localHeader = (juce::int64) read32 (header + 42);
        r.nameDecodes = decodeEntryName (header + 46, nameLength, (r.flags & utf8NameFlag) != 0, r.name);

        if (! r.nameDecodes)
            r.rawName = describeRawEntryName (header + 46, nameLength);

        records.push_back (std::move (r));

        // The next record follows the 46 fixed bytes, the name, the extra field and the comment:
        // lengths of 10, 0 and 4 put it 60 bytes on.
        pos += 46 + nameLength + read16 (header + 30) + read16 (header + 32);
    }

    return records;
}

juce::int64 findEntryDataStart (const juce::uint8* data, size_t size, const CentralRecord& record)
{
    const auto local = (size_t) record.localHeader;

    if (local > size || size - local < 30 || read32 (data + local) != 0x04034b50)
        return -1;

    // The local header's own name and extra lengths count here, as they may differ from the
    // directory's: a header at 100 with lengths 8 and 4 gives 142.
    const auto start = local + 30 + read16 (data + local + 26) + read16 (data + local + 28);

    if (start > size || (size_t) record.compressedSize > size - start)
        return -1;

    return (juce::int64) start;
}
