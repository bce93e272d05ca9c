#include "payload/PayloadArchive.h"

#include <zlib.h>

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
}

void PayloadArchive::assemble (const PayloadPieces& pieces)
{
    for (int i = 0; i < pieces.count; ++i)
        payloadStream.write (pieces.pieces[i].data, pieces.pieces[i].size);

    // No second copy of the payload: the ZIP reads the stream's own memory.
    auto* input = new juce::MemoryInputStream (payloadStream.getData(), payloadStream.getDataSize(), false);
    archive = std::make_unique<juce::ZipFile> (input, true);

    readChecksums();
}

void PayloadArchive::readChecksums()
{
    checksums.clear();

    const auto* data = static_cast<const juce::uint8*> (payloadStream.getData());
    const auto size = payloadStream.getDataSize();
    int numEntries = 0;
    const auto start = findCentralDirectory (data, size, numEntries);

    if (start < 0 || (size_t) start >= size)
        return;

    // The same walk as juce::ZipFile's, record by record.
    size_t pos = (size_t) start;

    for (int i = 0; i < numEntries && (int) checksums.size() < getNumEntries(); ++i)
    {
        if (pos + 46 > size)
            break;

        const auto* record = data + pos;
        const size_t nameLength = read16 (record + 28);

        if (pos + 46 + nameLength > size)
            break;

        checksums.push_back ({ read32 (record + 16), (juce::int64) read32 (record + 24) });
        pos += 46 + nameLength + read16 (record + 30) + read16 (record + 32);
    }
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

    if ((size_t) index >= checksums.size())
        return ReadResult::damaged;

    const auto& expected = checksums[(size_t) index];

    // One allocation of the recorded size, and one more byte to notice an entry that is longer.
    data.ensureSize ((size_t) expected.uncompressedSize + 1);
    const auto bytesRead = stream->read (data.getData(), (int) data.getSize());

    if (bytesRead < 0 || (juce::int64) bytesRead != expected.uncompressedSize)
    {
        data.reset();
        return ReadResult::damaged;
    }

    data.setSize ((size_t) bytesRead);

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
        return archive->createStreamForEntry (*entry);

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
    juce::int64 total = 0;

    for (int i = 0; i < getNumEntries(); ++i)
    {
        auto* entry = getEntry (i);

        if (! entry->filename.startsWith (prefix) || entry->isSymbolicLink)
            continue;

        std::unique_ptr<juce::InputStream> stream (createStreamForEntry (entry->filename));

        if (stream == nullptr)
            continue;

        juce::MemoryBlock data;
        total += (juce::int64) stream->readIntoMemoryBlock (data);
    }

    return total;
}
