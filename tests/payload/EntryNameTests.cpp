/*
 * Checks how the raw bytes of a zip entry's name become text: UTF-8 when the entry's flag is set,
 * code page 437 when it is not. The first and last tests call decodeEntryName directly, one for
 * its results and one for how far it reads. The two between put raw bytes in place of a
 * placeholder name in a built zip, assemble a PayloadArchive from it and look at the name through
 * the archive's queries. A name that decodes must work in every query tried here, and one that
 * does not must leave the archive without entries.
 */
#include <gtest/gtest.h>

#include "support/TestArchive.h"
#include "payload/EntryNames.h"

namespace
{
    // The length comes from strlen, so a name with a zero byte inside would be cut there; such a
    // case has to carry its own length, as the table of the first test does.
    juce::MemoryBlock raw (const char* bytes)   { return juce::MemoryBlock (bytes, std::strlen (bytes)); }

    // Going through CharPointer_UTF8 matters for the bytes above 127: juce::String's plain const
    // char* constructor expects ASCII.
    juce::String utf8 (const char* bytes)       { return juce::String (juce::CharPointer_UTF8 (bytes)); }

    ZipBuilder libraryWith (const juce::String& placeholder)
    {
        // The placeholder is plain ASCII because the wanted bytes may not be valid text at all;
        // they are put in afterwards, on the finished zip.
        auto zip = makeProductZip();
        zip.addFile ("ContentLibrary/" + placeholder, juce::String ("the room of the cafe"));
        return zip;
    }
}

TEST (EntryNames, DecodedByTheirFlag)
{
    // The length is given apart from the bytes because of the last case: strlen would see "a\0b"
    // as one byte, not three.
    struct Case { const char* bytes; size_t length; bool flag; bool decodes; const char* expectedUtf8; };

    for (auto c : { Case { "Room.oskel", 10, false, true, "Room.oskel" },
                    Case { "Room.oskel", 10, true, true, "Room.oskel" },
                    Case { "Caf\x82.oskel", 10, false, true, "Caf\xc3\xa9.oskel" },          // code page 437: é
                    Case { "\x8e\x99\x9a\xe1", 4, false, true, "\xc3\x84\xc3\x96\xc3\x9c\xc3\x9f" },   // ÄÖÜß
                    Case { "Caf\xc3\xa9", 5, false, true, "Caf\xe2\x94\x9c\xe2\x8c\x90" },    // UTF-8 bytes, no flag: ├⌐
                    Case { "Caf\xc3\xa9", 5, true, true, "Caf\xc3\xa9" },
                    Case { "Caf\xe9", 4, true, false, "" },                                    // Latin-1 under the flag
                    Case { "stored.bi\xf0", 10, true, false, "" },                             // cut short
                    Case { "..\xc0\xaf" "evil", 8, true, false, "" },                          // an overlong "/"
                    Case { "\xed\xa0\x80", 3, true, false, "" },                               // a surrogate
                    Case { "a\0b", 3, false, false, "" } })
    {
        // A fresh string for each case, so the comparison below also shows that a refused name
        // leaves it empty and not partly decoded.
        juce::String name;
        EXPECT_EQ (decodeEntryName (reinterpret_cast<const juce::uint8*> (c.bytes), c.length, c.flag, name), c.decodes)
            << describeRawEntryName (reinterpret_cast<const juce::uint8*> (c.bytes), c.length);
        EXPECT_EQ (name, utf8 (c.expectedUtf8));
    }
}

TEST (EntryNames, CodePage437NameIsListedFoundAndRead)
{
    // The replacement is as long as the placeholder, 25 bytes, since \x82 takes the place of the
    // X.
    auto zip = withStoredName (libraryWith ("CafX.oskel").toMemory(), "ContentLibrary/CafX.oskel",
                               raw ("ContentLibrary/Caf\x82.oskel"), NameFlag::none);
    TestPayload payload (zip);
    PayloadArchive archive;
    archive.assemble (payload.pieces());

    const auto name = utf8 ("ContentLibrary/Caf\xc3\xa9.oskel");
    EXPECT_EQ (archive.getNumEntries(), makeProductZip().getNumEntries() + 1);
    // The line break is part of the search, so the name has to end its line in the listing.
    EXPECT_TRUE (archive.getEntryListing().contains (name + "\n"));
    EXPECT_TRUE (archive.hasEntryNamed (name));
    EXPECT_TRUE (archive.hasEntryStartingWith (utf8 ("ContentLibrary/Caf\xc3\xa9")));
    // Looking up a whole name ignores case; the prefix query above is given the exact case.
    EXPECT_EQ (archive.readEntryAsText (name.toUpperCase()), "the room of the cafe");

    juce::MemoryBlock data;
    EXPECT_EQ (archive.readVerifiedEntry (archive.indexOfEntry (name), data), PayloadArchive::ReadResult::ok);
    EXPECT_TRUE (archive.getUndecodableNames().isEmpty());
}

TEST (EntryNames, NameThatCannotBeDecodedMakesTheArchiveEmpty)
{
    struct Case { const char* bytes; bool flag; const char* shown; };

    // Every replacement here is again 25 bytes long. The third literal is split because an x
    // straight after \xaf would be harder to read apart from the escape.
    for (auto c : { Case { "ContentLibrary/Caf\xe9.oskel", true, "ContentLibrary/Caf\\xe9.oskel" },
                    Case { "ContentLibrary/Room.oske\xf0", true, "ContentLibrary/Room.oske\\xf0" },
                    Case { "ContentLibrary/.\xc0\xaf" "x.oskel", true, "ContentLibrary/.\\xc0\\xafx.oskel" } })
    {
        auto zip = withStoredName (libraryWith ("CafX.oskel").toMemory(), "ContentLibrary/CafX.oskel", raw (c.bytes),
                                   c.flag ? NameFlag::utf8 : NameFlag::none);
        TestPayload payload (zip);
        PayloadArchive archive;
        archive.assemble (payload.pieces());

        EXPECT_EQ (archive.getNumEntries(), 0) << c.shown;
        // This entry's own name is sound; it still reads as empty, because one bad name drops all
        // entries.
        EXPECT_EQ (archive.readEntryAsText ("metaData/version.txt"), "");
        EXPECT_FALSE (archive.hasEntryStartingWith ("ContentLibrary"));
        // Joining with "|" checks the count too: a second recorded name would bring a separator
        // into the text. Bytes that are not ASCII are expected as \x and two hex digits.
        EXPECT_EQ (archive.getUndecodableNames().joinIntoString ("|"), c.shown);
    }
}

#if JUCE_LINUX
 #include <sys/mman.h>
 #include <unistd.h>

TEST (EntryNames, ANameIsReadNoFurtherThanItsLength)
{
    // Each name ends where readable memory ends, so that a read of one byte more stops the test;
    // an empty name, too, is read nowhere.
    const auto page = (size_t) sysconf (_SC_PAGESIZE);
    auto* memory = static_cast<juce::uint8*> (mmap (nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE (memory, MAP_FAILED);
    // The second page loses all access, so the boundary between the pages is where readable memory
    // ends.
    ASSERT_EQ (mprotect (memory + page, page, PROT_NONE), 0);

    struct Case { const char* bytes; bool flag; const char* expectedUtf8; };

    for (auto c : { Case { "", true, "" },
                    Case { "", false, "" },
                    Case { "Room.oskel", true, "Room.oskel" },
                    Case { "Caf\xc3\xa9", true, "Caf\xc3\xa9" },
                    Case { "Caf\x82", false, "Caf\xc3\xa9" } })
    {
        const auto length = std::strlen (c.bytes);
        // "Room.oskel" starts 10 bytes before the boundary. With length 0 the pointer is the
        // boundary itself, so reading even one byte would fault.
        auto* name = memory + page - length;
        std::memcpy (name, c.bytes, length);

        juce::String decoded;
        EXPECT_TRUE (decodeEntryName (name, length, c.flag, decoded)) << c.bytes;
        EXPECT_EQ (decoded, utf8 (c.expectedUtf8));
    }

    munmap (memory, 2 * page);
}
#endif
