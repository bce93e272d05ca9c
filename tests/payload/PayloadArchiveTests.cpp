/*
 * Covers the archive behind the installer in two parts: how PayloadArchive answers queries about
 * its entries, and how it is put together from pieces. Pieces that follow each other in memory are
 * read where they lie, others are copied into one block, and both must give the same answers. The
 * last tests follow the pieces back to their origin, from the embedded ones in the program image
 * to the assembly source that writePayloadAssembly generates for them.
 */
#include <gtest/gtest.h>

#include "support/TestArchive.h"

namespace
{
    // The archive may point straight into the payload's bytes, so the payload must outlive it. The
    // tests declare the payload first for that reason, as locals are destroyed in reverse order.
    PayloadArchive& assembled (PayloadArchive& archive, const TestPayload& payload)
    {
        archive.assemble (payload.pieces());
        return archive;
    }

    juce::String listingOf (const PayloadArchive& archive)
    {
        // appendListing adds to the string it is given, so the listing alone needs an empty one.
        juce::String s;
        archive.appendListing (s);
        return s;
    }
}

TEST (PayloadArchive, QueriesFollowTheirCaseRules)
{
    auto zip = makeProductZip();
    // The link is a further entry for the queries to pass over; none of them asks for it.
    zip.addSymbolicLink ("ContentLibrary/Link.oskel", "Room.oskel");
    TestPayload payload (zip);
    PayloadArchive archive;
    assembled (archive, payload);

    struct Case { const char* query; bool found; };

    // A stream is found by the whole name in any case: "metaData/version" fails because the
    // extension is missing.
    for (auto c : { Case { "metaData/version.txt", true },
                    Case { "METADATA/VERSION.TXT", true },
                    Case { "metaData/version", false },
                    Case { "VST3 64bit/oskel.VST3", true } })
    {
        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (c.query));
        EXPECT_EQ (stream != nullptr, c.found) << c.query;
    }

    // Prefixes, unlike whole names, must match in case. The empty prefix matches as soon as there
    // is an entry.
    for (auto c : { Case { "ContentLibrary", true },
                    Case { "contentlibrary", false },
                    Case { "VST 32bit", true },
                    Case { "VST3 32bit/Oskel.vst3", true },
                    Case { "VST3 32bit/oskel.vst3", false },
                    Case { "AAX/Oskel.aaxplugin/", true },
                    Case { "", true } })
        EXPECT_EQ (archive.hasEntryStartingWith (c.query), c.found) << c.query;

    EXPECT_EQ (archive.readEntryAsText ("METADATA/version.txt"), "1.0.3");
    // A missing entry reads as empty text, so this call cannot tell it from an entry without
    // content.
    EXPECT_EQ (archive.readEntryAsText ("metaData/none.txt"), "");
}

TEST (PayloadArchive, Vst2PrefixDoesNotMatchVst3Entries)
{
    ZipBuilder zip;
    zip.addFolder ("VST3 32bit");
    zip.addFile ("VST3 32bit/Oskel.vst3", juce::String ("x"));
    TestPayload payload (zip);
    PayloadArchive archive;
    assembled (archive, payload);

    // The two names part at their fourth character, a space against a 3, so a product with just
    // VST3 does not appear to have a VST2 plug-in.
    EXPECT_FALSE (archive.hasEntryStartingWith ("VST 32bit"));
    EXPECT_TRUE (archive.hasEntryStartingWith ("VST3 32bit"));
}

TEST (PayloadArchive, TextKeepsTrailingLineBreakAndHonoursByteOrderMark)
{
    ZipBuilder zip;
    zip.addFile ("a.txt", juce::String ("Oskel\n"));
    juce::MemoryBlock withBom;
    // Three bytes of byte order mark and five letters make the 8.
    withBom.append ("\xef\xbb\xbfOskel", 8);
    zip.addFile ("b.txt", withBom);
    TestPayload payload (zip);
    PayloadArchive archive;
    assembled (archive, payload);

    // The line break stays, while the mark in the other file is taken off, as it tells the
    // encoding and is not text.
    EXPECT_EQ (archive.readEntryAsText ("a.txt"), "Oskel\n");
    EXPECT_EQ (archive.readEntryAsText ("b.txt"), "Oskel");
}

TEST (PayloadArchive, EntryBytesCountDecompressedFilesButNotFoldersOrLinks)
{
    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    juce::MemoryBlock big (100000, true);                 // compresses to almost nothing
    zip.addFile ("ContentLibrary/Big.oskel", big);
    zip.addFile ("ContentLibrary/Small.oskel", juce::String ("12345"), ZipBuilder::Compression::store);
    zip.addFolder ("ContentLibrary/Sub");
    zip.addSymbolicLink ("ContentLibrary/Sub/Link.oskel", "../Small.oskel");
    zip.addFile ("ContentLibraryExtra.txt", juce::String ("abc"));
    TestPayload payload (zip);
    PayloadArchive archive;
    assembled (archive, payload);

    // 100000 for Big and 5 for Small. The link's target path adds nothing, nor do the two folders.
    EXPECT_EQ (archive.getEntryBytesUnder ("ContentLibrary/"), 100005);
    // Without the slash the prefix also takes in ContentLibraryExtra.txt and its 3 bytes.
    EXPECT_EQ (archive.getEntryBytesUnder ("ContentLibrary"), 100008);
    EXPECT_EQ (archive.getEntryBytesUnder ("contentlibrary/"), 0);
    EXPECT_EQ (archive.getEntryBytesUnder ("Nothing/"), 0);
}

TEST (PayloadArchive, ListingNamesEveryEntryInArchiveOrder)
{
    ZipBuilder zip;
    zip.addFolder ("metaData");
    zip.addFile ("metaData/version.txt", juce::String ("1"));
    zip.addFile ("Install Info.txt", juce::String ("info"));
    TestPayload payload (zip);
    PayloadArchive archive;
    assembled (archive, payload);

    // The order is that of adding, not of the alphabet, and a folder keeps its closing slash.
    EXPECT_EQ (listingOf (archive), "metaData/\nmetaData/version.txt\nInstall Info.txt\n");
}

//==============================================================================
TEST (PayloadPieces, SplitIntoFixedPiecesWithTheRemainderLast)
{
    struct Case { juce::int64 total; int count; juce::int64 lastLength; };

    // 168178830 is 168 full pieces and 178830 bytes more, hence 169. An exact multiple ends with a
    // full piece and gets no empty one after it, while a single byte over needs a piece of its
    // own.
    for (auto c : { Case { 168178830, 169, 178830 },
                    Case { 1000000, 1, 1000000 },
                    Case { 1000001, 2, 1 },
                    Case { 22, 1, 22 } })
    {
        const auto pieces = splitIntoPieces (c.total, 1000000);
        ASSERT_EQ (pieces.size(), c.count) << c.total;
        EXPECT_EQ (pieces.getLast().getLength(), c.lastLength);

        // Carries the end of one piece to the start of the next, which rules out gaps and
        // overlaps; after the loop it must have reached the total.
        juce::int64 expectedStart = 0;

        for (int i = 0; i < pieces.size(); ++i)
        {
            EXPECT_EQ (pieces[i].getStart(), expectedStart);

            if (i + 1 < pieces.size())
            {
                EXPECT_EQ (pieces[i].getLength(), 1000000);
            }

            expectedStart = pieces[i].getEnd();
        }

        EXPECT_EQ (expectedStart, c.total);
    }
}

TEST (PayloadPieces, SmallPiecesReassembleByteExactly)
{
    const auto zip = makeProductZip().toMemory();
    // Scattered pieces do not adjoin in memory, which forces the copy. 97 divides no usual block
    // size, so headers and data get cut at odd places.
    ScatteredPayload payload (zip, 97);
    ASSERT_GT (payload.pieceList.size(), 10u);

    PayloadArchive archive;
    archive.assemble (payload.pieces());

    EXPECT_FALSE (archive.readsPiecesInPlace());
    // Must be false, or the comparison below would not test the joining.
    ASSERT_EQ (archive.getDataSize(), zip.getSize());
    EXPECT_EQ (std::memcmp (archive.getData(), zip.getData(), zip.getSize()), 0);
    EXPECT_EQ (archive.getNumEntries(), makeProductZip().getNumEntries());
}

TEST (PayloadPieces, PiecesBackToBackAreReadWhereTheyLieAndAnswerAsACopyDoes)
{
    const auto zip = makeProductZip().toMemory();
    TestPayload backToBack (zip, 97);
    ScatteredPayload scattered (zip, 97);

    PayloadArchive inPlace, copied;
    inPlace.assemble (backToBack.pieces());
    copied.assemble (scattered.pieces());

    EXPECT_TRUE (inPlace.readsPiecesInPlace());
    // The same address, not just the same content, shows that nothing was copied.
    EXPECT_EQ (inPlace.getData(), backToBack.bytes.getData());
    EXPECT_EQ (inPlace.getDataSize(), zip.getSize());

    EXPECT_EQ (inPlace.getEntryListing(), copied.getEntryListing());
    EXPECT_EQ (inPlace.getEntryBytesUnder ("ContentLibrary/"), copied.getEntryBytesUnder ("ContentLibrary/"));

    for (int i = 0; i < copied.getNumEntries(); ++i)
    {
        juce::MemoryBlock a, b;
        // The two results are compared with each other, whatever they are, and the data after
        // that.
        EXPECT_EQ (inPlace.readVerifiedEntry (i, a), copied.readVerifiedEntry (i, b));
        // Compared by hand: JUCE's comparison hands two empty blocks' null pointers to memcmp.
        EXPECT_TRUE (a.getSize() == b.getSize()
                     && (a.isEmpty() || std::memcmp (a.getData(), b.getData(), a.getSize()) == 0))
            << copied.getEntry (i)->filename;
    }
}

TEST (PayloadPieces, PiecesInReadOnlyMemoryAreNeverWrittenTo)
{
    // The program image's pieces are read-only: a write to them would end the process here.
    juce::TemporaryFile file (".zip");
    const auto zip = makeProductZip().toMemory();
    ASSERT_TRUE (file.getFile().replaceWithData (zip.getData(), zip.getSize()));
    juce::MemoryMappedFile mapped (file.getFile(), juce::MemoryMappedFile::readOnly);
    ASSERT_NE (mapped.getData(), nullptr);

    // One piece covers the whole file, so there is nothing to join and the archive works directly
    // on the mapping.
    const PayloadPiece whole { mapped.getData(), mapped.getSize() };
    PayloadArchive archive;
    archive.assemble ({ &whole, 1 });
    ASSERT_TRUE (archive.readsPiecesInPlace());

    juce::String log;
    archive.appendListing (log);
    EXPECT_EQ (archive.readEntryAsText ("metaData/version.txt"), "1.0.3");
    EXPECT_GT (archive.getEntryBytesUnder (""), 0);
    // The counting read makes every entry's data pass through decompression, so that path too is
    // shown to write nothing into the mapping.
    EXPECT_EQ (archive.getEntryBytesUnder (""), archive.countEntryBytesUnder (""));

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        juce::MemoryBlock data;
        EXPECT_EQ (archive.readVerifiedEntry (i, data), PayloadArchive::ReadResult::ok) << archive.getEntry (i)->filename;
    }
}

TEST (PayloadPieces, DroppedOrSwappedPieceBreaksTheArchive)
{
    TestPayload payload (makeProductZip(), 97);
    const int complete = makeProductZip().getNumEntries();

    auto dropped = payload.pieceList;
    // Takes out bytes 97 to 193, so everything behind them moves down by 97.
    dropped.erase (dropped.begin() + 1);

    auto swapped = payload.pieceList;
    // Both are full pieces of 97 bytes, so the offsets of all that follows stay as they were.
    std::swap (swapped[0], swapped[2]);

    PayloadArchive withDrop, withSwap;
    withDrop.assemble ({ dropped.data(), (int) dropped.size() });
    withSwap.assemble ({ swapped.data(), (int) swapped.size() });

    // A missing piece moves the directory away from where the archive says it is.
    EXPECT_LT (withDrop.getNumEntries(), complete);

    // Swapped pieces keep the directory but not the data it points at.
    for (auto* archive : { &withDrop, &withSwap })
    {
        // Empty text is the expected answer whether the entry is no longer listed or is listed
        // with data that cannot be read, so one check serves both archives.
        EXPECT_EQ (archive->readEntryAsText ("metaData/productName.txt"), "");
        EXPECT_EQ (archive->readEntryAsText ("metaData/version.txt"), "");
    }
}

TEST (PayloadPieces, EmbeddedPiecesAreTheBuiltProductZip)
{
    juce::MemoryBlock zip;
    ASSERT_TRUE (juce::File (PLUGINSETUP_TEST_PAYLOAD_ZIP).loadFileAsData (zip));

    const auto pieces = getEmbeddedPayloadPieces();
    // The count has to follow from the file's size by the same rule that splitIntoPieces applies.
    ASSERT_EQ (pieces.count, splitIntoPieces ((juce::int64) zip.getSize(), (juce::int64) payloadPieceSize).size());

    juce::MemoryOutputStream joined;

    for (int i = 0; i < pieces.count; ++i)
    {
        if (i + 1 < pieces.count)
        {
            // The last piece is left out of this check, as it holds the remainder and may be
            // shorter.
            EXPECT_EQ (pieces.pieces[i].size, payloadPieceSize);
        }

        joined.write (pieces.pieces[i].data, pieces.pieces[i].size);
    }

    EXPECT_TRUE (joined.getMemoryBlock() == zip);

    // The program image holds the pieces back to back, and the installer reads them where they lie.
    for (int i = 1; i < pieces.count; ++i)
        EXPECT_EQ (static_cast<const char*> (pieces.pieces[i].data),
                   static_cast<const char*> (pieces.pieces[i - 1].data) + pieces.pieces[i - 1].size) << "piece " << i;

    PayloadArchive archive;
    archive.assemble (pieces);
    EXPECT_TRUE (archive.readsPiecesInPlace());
    // The archive must begin at the first embedded piece itself, so no second copy of the payload
    // is held in memory.
    EXPECT_EQ (archive.getData(), pieces.pieces[0].data);
}

TEST (PayloadPieces, AssemblySourceHasOnePieceDirectivePerMegabyte)
{
    juce::TemporaryFile zip (".zip"), assembly (".S");
    // Two full pieces and one of 500000 bytes.
    juce::MemoryBlock data (2500000, true);
    ASSERT_TRUE (zip.getFile().replaceWithData (data.getData(), data.getSize()));

    juce::String error;
    ASSERT_TRUE (writePayloadAssembly (zip.getFile(), assembly.getFile(), 1000000, error)) << error;
    const auto text = assembly.getFile().loadFileAsString();

    // Each pattern is the end of a directive, the offset into the zip and then the length. The
    // line break makes sure the length is the last thing on the line.
    EXPECT_TRUE (text.contains (", 0, 1000000\n"));
    EXPECT_TRUE (text.contains (", 1000000, 1000000\n"));
    EXPECT_TRUE (text.contains (", 2000000, 500000\n"));
    int incbins = 0;
    for (auto& line : juce::StringArray::fromLines (text))
        incbins += line.contains (".incbin") ? 1 : 0;
    EXPECT_EQ (incbins, 3);
    // The number of pieces is written into the source as well and must agree with the directives.
    EXPECT_TRUE (text.contains (".long 3\n"));
}

TEST (PayloadPieces, AssemblySourceNamesThePiecesSectionsInTheirOrder)
{
    // A linker for Windows sorts the pieces' sections by name, and the installer reads them where
    // they lie only when they lie in their order: names must sort as the pieces follow each other.
    juce::TemporaryFile zip (".zip"), assembly (".S");
    // At 100 bytes a piece this gives twelve, the last of 50. More than ten are needed: with
    // unpadded numbers "10" would sort before "2", which fewer pieces would not show.
    juce::MemoryBlock data (1150, true);
    ASSERT_TRUE (zip.getFile().replaceWithData (data.getData(), data.getSize()));

    juce::String error;
    ASSERT_TRUE (writePayloadAssembly (zip.getFile(), assembly.getFile(), 100, error)) << error;

    juce::StringArray sections;
    juce::Array<juce::int64> offsets;

    for (auto& line : juce::StringArray::fromLines (assembly.getFile().loadFileAsString()))
    {
        // The section's name is what stands between the parentheses. The offset of an .incbin line
        // stands between the quote that closes the file name and the next comma.
        if (line.startsWith ("PLUGINSETUP_PIECE_SECTION("))
            sections.add (line.fromFirstOccurrenceOf ("(", false, false).upToFirstOccurrenceOf (")", false, false));
        else if (line.contains (".incbin"))
            offsets.add (line.fromFirstOccurrenceOf ("\", ", false, false).upToFirstOccurrenceOf (",", false, false).getLargeIntValue());
    }

    // Both counts are checked first, as the loop below uses one index for the two lists.
    ASSERT_EQ (sections.size(), 12);
    ASSERT_EQ (offsets.size(), 12);

    for (int i = 1; i < sections.size(); ++i)
    {
        // strcmp compares byte by byte, without regard to language or to the value of digits.
        EXPECT_LT (std::strcmp (sections[i - 1].toRawUTF8(), sections[i].toRawUTF8()), 0) << sections[i - 1] << " " << sections[i];
        EXPECT_EQ (offsets[i], offsets[i - 1] + 100);
    }
}
