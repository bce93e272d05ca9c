/*
 * Builds small three-entry ZIP archives in memory, wraps them as a payload, assembles a
 * PayloadArchive from its pieces and checks what verified reads report. One test reads the archive
 * as built; the others patch its raw bytes first, either in an entry's data or in its directory
 * record. Patching has to come before the payload is made from those bytes, since the archive is
 * assembled from that payload.
 */
#include <gtest/gtest.h>

#include "support/TestArchive.h"

namespace
{
    ZipBuilder sample()
    {
        ZipBuilder zip;
        // Stored without compression, so a byte flipped in the archive is a byte flipped in the
        // content, with no decompressor that could stumble over it first.
        zip.addFile ("stored.bin", randomBytes (5000, 1), ZipBuilder::Compression::store);
        zip.addFile ("deflated.bin", juce::String::repeatedString ("impulse ", 4000));   // compresses well
        zip.addFile ("empty.bin", juce::MemoryBlock());
        return zip;
    }
}

TEST (VerifiedRead, WholeEntriesPass)
{
    TestPayload payload (sample());
    PayloadArchive archive;
    archive.assemble (payload.pieces());

    // The upper-case name expects the lookup to ignore case; the empty entry expects zero bytes to
    // count as a successful read.
    for (auto* name : { "stored.bin", "deflated.bin", "empty.bin", "DEFLATED.BIN" })
    {
        juce::MemoryBlock data;
        EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry (name), data), PayloadArchive::ReadResult::ok) << name;
    }

    juce::MemoryBlock data;
    EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry ("deflated.bin"), data), PayloadArchive::ReadResult::ok);
    EXPECT_EQ (data.toString(), juce::String::repeatedString ("impulse ", 4000));
    // The lookup result for an unknown name goes straight into the read, which has to answer with
    // cannotOpen.
    EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry ("missing.bin"), data), PayloadArchive::ReadResult::cannotOpen);
}

TEST (VerifiedRead, FlippedBytesAreCaught)
{
    struct Case { const char* entry; int offset; };

    // Offsets count from the start of the entry's data as it lies in the archive: 4999 is the last
    // of the 5000 stored bytes, while 3 and 20 fall in compressed data.
    for (auto c : { Case { "stored.bin", 100 }, Case { "stored.bin", 4999 }, Case { "deflated.bin", 3 }, Case { "deflated.bin", 20 } })
    {
        auto bytes = sample().toMemory();
        const auto start = findEntryData (bytes, c.entry);
        ASSERT_GE (start, 0);
        // XOR with a non-zero value changes the byte whatever it held, so no case can pass through
        // unaltered.
        static_cast<juce::uint8*> (bytes.getData())[start + c.offset] ^= 0x5a;

        TestPayload payload (bytes);
        PayloadArchive archive;
        archive.assemble (payload.pieces());

        juce::MemoryBlock data;
        EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry (c.entry), data), PayloadArchive::ReadResult::damaged)
            << c.entry << " +" << c.offset;
        EXPECT_EQ (data.getSize(), 0u);

        // The other entries are still whole.
        EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry ("empty.bin"), data), PayloadArchive::ReadResult::ok);
    }
}

TEST (VerifiedRead, ShortenedRecordIsCaught)
{
    // An entry whose recorded size no longer matches what its data holds: juce::ZipFile reads
    // what the stream gives, the check sees the difference.
    auto bytes = sample().toMemory();
    auto* data = static_cast<juce::uint8*> (bytes.getData());

    for (size_t pos = 0; pos + 46 < bytes.getSize(); ++pos)
    {
        // Matches the entry's central directory header, whose name follows 46 fixed bytes. The
        // local header before the data has another signature and keeps its sizes.
        if (juce::ByteOrder::littleEndianInt (data + pos) == 0x02014b50
             && std::memcmp (data + pos + 46, "stored.bin", 10) == 0)
        {
            // compressed and uncompressed size of the stored entry: 5000 -> 4000
            for (int field : { 20, 24 })
            {
                // Sizes are little-endian: 4000 is 0x0fa0, so 0xa0 goes first, then 0x0f. The
                // upper two bytes are already zero for 5000.
                data[pos + (size_t) field] = (juce::uint8) (4000 & 0xff);
                data[pos + (size_t) field + 1] = (juce::uint8) (4000 >> 8);
            }
        }
    }

    TestPayload payload (bytes);
    PayloadArchive archive;
    archive.assemble (payload.pieces());

    juce::MemoryBlock read;
    EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry ("stored.bin"), read), PayloadArchive::ReadResult::damaged);
}

TEST (VerifiedRead, Utf8NameCutShortInTheMiddleOfACharacterMakesTheArchiveEmpty)
{
    auto bytes = sample().toMemory();
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    bool patched = false;

    for (size_t pos = 0; pos + 46 + 10 <= bytes.getSize(); ++pos)
    {
        if (juce::ByteOrder::littleEndianInt (data + pos) == 0x02014b50
             && std::memcmp (data + pos + 46, "stored.bin", 10) == 0)
        {
            // Overwrites the final "n" in place, so the name keeps its recorded length of ten and
            // later records don't move.
            data[pos + 46 + 9] = 0xf0;          // the lead byte of a four-byte character, and nothing after it
            // The flags are two little-endian bytes at offset 8, so bit 11 is bit 3 of the second
            // byte, 0x08.
            data[pos + 9] |= 0x08;              // flag bit 11: the name is UTF-8
            patched = true;
        }
    }

    ASSERT_TRUE (patched);
    TestPayload payload (bytes);
    PayloadArchive archive;
    archive.assemble (payload.pieces());

    // One unreadable name costs the whole archive: the two untouched entries are gone as well, and
    // reading one as text gives an empty string.
    EXPECT_EQ (archive.getNumEntries(), 0);
    EXPECT_EQ (archive.readEntryAsText ("deflated.bin"), "");
    EXPECT_FALSE (archive.hasEntryStartingWith ("stored"));
}
