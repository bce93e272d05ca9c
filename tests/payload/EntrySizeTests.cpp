/*
 * Compares two ways of learning an entry's size: getEntryBytes and getEntryBytesUnder, which take
 * it from the zip's central directory, and their counting counterparts, which decompress the data.
 * Test archives are built or loaded, in some cases with one directory field overwritten, and then
 * assembled into a PayloadArchive. Where a record is plausible its claim is taken, even if it is
 * wrong; where it cannot be true, both ways must give the same answer.
 */
#include <gtest/gtest.h>

#include "support/TestArchive.h"

namespace
{
    /** The prefixes and names the installer's rows size (the product "Oskel"), and a few more. */
    const juce::StringArray prefixes { "ContentLibrary/", "AAX/Oskel.aaxplugin/", "AAX", "VST", "metaData/", "" };

    /** Both ways of sizing agree on every entry and prefix of the archive. */
    void expectBothWaysAgree (const PayloadArchive& archive, const juce::String& what)
    {
        // The list has prefixes with and without a closing slash, and the empty one, which takes
        // in the whole archive.
        for (auto& prefix : prefixes)
            EXPECT_EQ (archive.getEntryBytesUnder (prefix), archive.countEntryBytesUnder (prefix)) << what << ": " << prefix;

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            const auto& name = archive.getEntry (i)->filename;
            EXPECT_EQ (archive.getEntryBytes (name), archive.countEntryBytes (name)) << what << ": " << name;
        }
    }

    juce::MemoryBlock incompressible (size_t size)
    {
        juce::MemoryBlock data (size);
        // The fixed seed gives the same bytes on every run.
        juce::Random (7).fillBitsRandomly (data.getData(), size);
        return data;
    }

    ZipBuilder sample()
    {
        // One added entry is deflated and one stored, as the checks on a record's plausibility
        // differ between the two.
        auto zip = makeProductZip();
        zip.addFile ("ContentLibrary/Zeros.oskel", juce::MemoryBlock (100000, true));     // deflates to ~100 bytes
        zip.addFile ("ContentLibrary/Noise.oskel", incompressible (3000), ZipBuilder::Compression::store);
        return zip;
    }
}

TEST (EntrySizes, RecordedSizesAgreeWithTheCountingReadOnTheDemoProduct)
{
    juce::MemoryBlock zip;
    ASSERT_TRUE (juce::File (PLUGINSETUP_TEST_PAYLOAD_ZIP).loadFileAsData (zip));
    TestPayload payload (zip);
    PayloadArchive archive;
    archive.assemble (payload.pieces());

    // Without this an archive that failed to open would pass, as there would be no entries to
    // compare.
    ASSERT_GT (archive.getNumEntries(), 20);
    EXPECT_GT (archive.getEntryBytesUnder ("ContentLibrary/"), 0);
    expectBothWaysAgree (archive, "demo");
}

TEST (EntrySizes, SizesComeFromTheCentralDirectory)
{
    // A record that claims a plausible size the data does not have: the plan takes the claim
    // (the data is not decompressed to learn it), the installation refuses the entry.
    auto zip = withRecordField (sample().toMemory(), "ContentLibrary/Zeros.oskel", 24, 50000);
    TestPayload payload (zip);
    PayloadArchive archive;
    archive.assemble (payload.pieces());

    // 50000 is half the real size, and about a hundred compressed bytes could well expand to it,
    // so nothing in the record gives the claim away.
    EXPECT_EQ (archive.getEntryBytes ("ContentLibrary/Zeros.oskel"), 50000);
    EXPECT_EQ (archive.countEntryBytes ("ContentLibrary/Zeros.oskel"), 100000);
    // The other entries under the prefix agree and cancel out, which leaves 50000 - 100000 for the
    // changed one.
    EXPECT_EQ (archive.getEntryBytesUnder ("ContentLibrary/") - archive.countEntryBytesUnder ("ContentLibrary/"), -50000);

    juce::MemoryBlock data;
    EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry ("ContentLibrary/Zeros.oskel"), data),
               PayloadArchive::ReadResult::damaged);
}

TEST (EntrySizes, ImplausibleRecordsFallBackToTheCountingRead)
{
    // The field is an offset into the entry's central directory record, and numBytes is its width:
    // 4 for sizes and the header's position, 2 for flags and method.
    struct Case { const char* what; const char* entry; size_t field; juce::uint32 value; size_t numBytes; };

    // Deflate yields at most about 1032 bytes for each byte of input, so some hundred bytes cannot
    // become 200000. A stored entry must be exactly as long as its data, so 3001 against 3000 is
    // already impossible.
    for (auto c : { Case { "deflated entry claiming 4 GB", "ContentLibrary/Zeros.oskel", 24, 0xfffffff0u, 4 },
                    Case { "deflated entry claiming more than deflate can hold", "ContentLibrary/Zeros.oskel", 24, 200000, 4 },
                    Case { "stored entry longer than its data", "ContentLibrary/Noise.oskel", 24, 3001, 4 },
                    Case { "stored data beyond the archive's end", "ContentLibrary/Noise.oskel", 20, 0x7ffffff0u, 4 },
                    Case { "no local header where the record points", "ContentLibrary/Noise.oskel", 42, 3, 4 },
                    Case { "local header beyond the archive's end", "ContentLibrary/Noise.oskel", 42, 0xfffffff0u, 4 },
                    Case { "unknown method", "ContentLibrary/Zeros.oskel", 10, 99, 2 },
                    Case { "encrypted", "ContentLibrary/Zeros.oskel", 8, 1, 2 } })
    {
        auto zip = withRecordField (sample().toMemory(), c.entry, c.field, c.value, c.numBytes);
        TestPayload payload (zip);
        PayloadArchive archive;
        archive.assemble (payload.pieces());

        // The changed entry must still be listed, or the comparison would pass it by.
        ASSERT_GE (archive.indexOfEntry (c.entry), 0) << c.what;
        expectBothWaysAgree (archive, c.what);
    }
}
