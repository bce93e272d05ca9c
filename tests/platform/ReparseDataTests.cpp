/*
 * Checks Windows reparse data in both directions: reading a target out of raw bytes, and making a
 * symbolic link's bytes from a target. For reading, a Layout is turned into bytes and handed to
 * targetOf, which answers with a path, or with an empty string for what it does not accept. For
 * making, the result of symbolicLinkTo is read back, compared byte by byte, and expected to be
 * empty where no link is possible.
 */
#include "platform/ReparseData.h"

#include <gtest/gtest.h>

namespace
{
    /** Reparse data laid out field by field as Windows keeps it, each field given (so that a case
        can make one of them wrong): names in UTF-16, each followed by a NUL as mklink writes a
        junction's, the offsets and lengths those of the names unless overridden. */
    struct Layout
    {
        juce::uint32 tag = ReparseData::symbolicLinkTag;
        std::u16string substitute, print;
        juce::uint32 flags = 0;
        // -1 takes the length from the substitute name itself; a value from 0 up is written
        // instead. dataLengthExtra changes only the length that the data claims, not the bytes
        // that are there.
        int substituteLength = -1, dataLengthExtra = 0;
        size_t cut = 0;     // bytes left off the end

        std::vector<juce::uint8> bytes() const
        {
            std::vector<juce::uint8> out;
            const auto put16 = [&] (size_t v) { out.push_back ((juce::uint8) v); out.push_back ((juce::uint8) (v >> 8)); };
            const auto put32 = [&] (juce::uint32 v) { put16 (v & 0xffff); put16 (v >> 16); };
            const bool link = tag == ReparseData::symbolicLinkTag;
            const auto subBytes = substitute.size() * 2, printBytes = print.size() * 2;
            const auto names = subBytes + 2 + printBytes + 2;

            put32 (tag);
            put16 (8 + (link ? 4 : 0) + names + (size_t) dataLengthExtra);
            put16 (0);
            put16 (0);
            put16 (substituteLength < 0 ? subBytes : (size_t) substituteLength);
            // The printed name's offset follows the real first name and its NUL, even when
            // substituteLength claims another length.
            put16 (subBytes + 2);
            put16 (printBytes);

            // A junction has no flags, so its names start at byte 16 and a link's at byte 20.
            if (link)
                put32 (flags);

            for (const auto* s : { &substitute, &print })
            {
                for (auto c : *s)
                    put16 (c);

                put16 (0);
            }

            // Cut last, so that the lengths already written still claim the bytes taken away.
            out.resize (out.size() - cut);
            return out;
        }
    };

    juce::String targetOf (const Layout& layout)
    {
        const auto bytes = layout.bytes();
        return ReparseData::targetOf (bytes.data(), bytes.size());
    }
}

TEST (ReparseData, TheTargetIsWhereTheSystemWouldGoAndNothingElse)
{
    struct Case { const char* what; Layout layout; const char* expected; };
    constexpr auto junction = ReparseData::mountPointTag;
    constexpr auto relative = ReparseData::relativeFlag;
    constexpr auto link = ReparseData::symbolicLinkTag;

    const Case cases[] =
    {
        { "a junction to another disk",         { junction, u"\\??\\D:\\VST3", u"D:\\VST3" },                     "D:\\VST3" },
        { "a junction with no name to print",   { junction, u"\\??\\D:\\VST3", u"" },                              "D:\\VST3" },
        { "a drive's root",                     { junction, u"\\??\\E:\\", u"E:\\" },                              "E:\\" },
        { "a link to a drive path",             { link, u"\\??\\C:\\Program Files\\VST3", u"C:\\Program Files\\VST3" }, "C:\\Program Files\\VST3" },
        { "a link to a share",                  { link, u"\\??\\UNC\\host\\share\\VST", u"\\\\host\\share\\VST" },  "\\\\host\\share\\VST" },
        { "a relative link",                    { link, u"..\\Other\\VST3", u"..\\Other\\VST3", relative },         "..\\Other\\VST3" },
        { "names beyond ASCII",                 { junction, u"\\??\\D:\\Kl\u00e4nge\\\U0001D11E", u"" },          "D:\\Kl\xc3\xa4nge\\\xf0\x9d\x84\x9e" },

        // The name printed is whatever the link's maker wrote: the system follows the other.
        { "a name printed that is not followed", { junction, u"\\??\\C:\\Windows\\System32", u"D:\\VST3" },       "C:\\Windows\\System32" },

        { "a volume named by its GUID",         { junction, u"\\??\\Volume{01234567-89ab-cdef-0123-456789abcdef}\\VST3", u"" }, "" },
        { "a device path",                      { link, u"\\Device\\HarddiskVolume2\\VST3", u"" },                  "" },
        { "relative to the drive's root",       { link, u"\\Other\\VST3", u"", relative },                          "" },
        { "relative to a drive",                { link, u"D:VST3", u"", relative },                                 "" },
        { "a drive path marked relative",       { link, u"\\??\\D:\\VST3", u"", relative },                         "" },
        { "a relative path not marked so",      { link, u"..\\Other", u"" },                                        "" },
        { "a share with no host",               { link, u"\\??\\UNC\\\\share", u"" },                               "" },
        { "another kind of reparse point",      { 0x80000013, u"\\??\\D:\\VST3", u"" },                           "" },
        { "an empty name",                      { junction, u"", u"D:\\VST3" },                                   "" },
        { "a NUL inside the name",              { junction, std::u16string (u"\\??\\D:\\a\0b", 10), u"" },       "" },
        { "a lone surrogate",                   { junction, u"\\??\\D:\\\xd800x", u"" },                          "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (targetOf (c.layout), juce::String::fromUTF8 (c.expected)) << c.what;
}

TEST (ReparseData, DataWhoseLengthsDoNotHoldTogetherLeadsNowhere)
{
    const Layout sound { ReparseData::symbolicLinkTag, u"\\??\\D:\\VST3", u"D:\\VST3" };
    ASSERT_EQ (targetOf (sound), "D:\\VST3");

    // Each copy breaks one thing: 200 bytes run past the 40 of the names, 7 bytes end in half a
    // UTF-16 unit, 2 bytes more are claimed than follow, and 6 are missing at the end.
    auto beyondData = sound;
    beyondData.substituteLength = 200;
    auto oddLength = sound;
    oddLength.substituteLength = 7;
    auto claimsMore = sound;
    claimsMore.dataLengthExtra = 2;
    auto cutShort = sound;
    cutShort.cut = 6;

    for (const auto* broken : { &beyondData, &oddLength, &claimsMore, &cutShort })
        EXPECT_EQ (targetOf (*broken), "");

    const auto bytes = sound.bytes();

    // A link's fixed part takes 8 + 8 + 4 = 20 bytes, so with fewer its fields are not all there
    // to be read.
    for (size_t size = 0; size < 20; ++size)
        EXPECT_EQ (ReparseData::targetOf (bytes.data(), size), "") << size;

    EXPECT_EQ (ReparseData::targetOf (nullptr, 100), "");
}

TEST (ReparseData, ALinkMadeLeadsWhereItWasAskedTo)
{
    for (const char* target : { "C:\\Program Files\\Common Files\\VST3\\Oskel.vst3\\Contents",
                                "\\\\host\\share\\VST\\Oskel", "..\\Resources\\Shared", "Kl\xc3\xa4nge\\\xf0\x9d\x84\x9e" })
    {
        const auto text = juce::String::fromUTF8 (target);
        const auto data = ReparseData::symbolicLinkTo (text);
        EXPECT_EQ (ReparseData::targetOf (data.getData(), data.getSize()), text) << target;
    }
}

TEST (ReparseData, ALinkIsLaidOutAsTheSystemReadsIt)
{
    // As CreateSymbolicLinkW lays it out: the names without NULs, the one followed first.
    const auto data = ReparseData::symbolicLinkTo ("D:\\VST3");
    // 48 is 12 bytes of offsets, lengths and flags plus 22 and 14 bytes of names; with the first 8
    // bytes that makes 56.
    const std::vector<juce::uint8> expected
    {
        0x0c, 0x00, 0x00, 0xa0,     // tag
        0x30, 0x00, 0x00, 0x00,     // 48 bytes follow; reserved
        0x00, 0x00, 0x16, 0x00,     // followed: at 0, 22 bytes
        0x16, 0x00, 0x0e, 0x00,     // printed: at 22, 14 bytes
        0x00, 0x00, 0x00, 0x00,     // absolute
        '\\', 0, '?', 0, '?', 0, '\\', 0, 'D', 0, ':', 0, '\\', 0, 'V', 0, 'S', 0, 'T', 0, '3', 0,
        'D', 0, ':', 0, '\\', 0, 'V', 0, 'S', 0, 'T', 0, '3', 0,
    };

    ASSERT_EQ (data.getSize(), expected.size());
    EXPECT_EQ (std::memcmp (data.getData(), expected.data(), expected.size()), 0);

    // The flags start at byte 16, after 8 bytes of header and 8 of offsets and lengths. The size
    // is asserted first so that reading that byte stays inside the data.
    const auto relative = ReparseData::symbolicLinkTo ("..\\x");
    ASSERT_GT (relative.getSize(), 20u);
    EXPECT_EQ (static_cast<const juce::uint8*> (relative.getData())[16], ReparseData::relativeFlag);
}

TEST (ReparseData, NoLinkIsMadeToWhatNoLinkCanHold)
{
    for (const char* target : { "", "D:VST3", "\\VST3", "\\\\?\\D:\\VST3", "\\\\.\\pipe\\x" })
        EXPECT_EQ (ReparseData::symbolicLinkTo (target).getSize(), 0u) << target;

    // Windows takes at most 16384 bytes of reparse data. With 5000 letters the names need 10014 +
    // 10006 bytes after the 20 fixed ones, 20040 in all; with 4000 it is 8014 + 8006 + 20 = 16040,
    // which still fits.
    EXPECT_EQ (ReparseData::symbolicLinkTo ("D:\\" + juce::String::repeatedString ("a", 5000)).getSize(), 0u);
    EXPECT_GT (ReparseData::symbolicLinkTo ("D:\\" + juce::String::repeatedString ("a", 4000)).getSize(), 0u);
}
