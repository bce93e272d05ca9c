/*
 * Turns the raw bytes of an archive entry's name into text. decodeEntryName refuses a name with a
 * NUL byte, then takes a flagged name as UTF-8 after a strict check and maps any other through the
 * code page table. describeRawEntryName gives a printable form for a name that was refused.
 */
#include "payload/EntryNames.h"

namespace
{
    /** Code page 437's upper half (0x80 to 0xff); the lower half is ASCII. */
    const juce::juce_wchar codePage437UpperHalf[128] =
    {
        0x00c7, 0x00fc, 0x00e9, 0x00e2, 0x00e4, 0x00e0, 0x00e5, 0x00e7, 0x00ea, 0x00eb, 0x00e8, 0x00ef, 0x00ee, 0x00ec, 0x00c4, 0x00c5,
        0x00c9, 0x00e6, 0x00c6, 0x00f4, 0x00f6, 0x00f2, 0x00fb, 0x00f9, 0x00ff, 0x00d6, 0x00dc, 0x00a2, 0x00a3, 0x00a5, 0x20a7, 0x0192,
        0x00e1, 0x00ed, 0x00f3, 0x00fa, 0x00f1, 0x00d1, 0x00aa, 0x00ba, 0x00bf, 0x2310, 0x00ac, 0x00bd, 0x00bc, 0x00a1, 0x00ab, 0x00bb,
        0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255d, 0x255c, 0x255b, 0x2510,
        0x2514, 0x2534, 0x252c, 0x251c, 0x2500, 0x253c, 0x255e, 0x255f, 0x255a, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256c, 0x2567,
        0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256b, 0x256a, 0x2518, 0x250c, 0x2588, 0x2584, 0x258c, 0x2590, 0x2580,
        0x03b1, 0x00df, 0x0393, 0x03c0, 0x03a3, 0x03c3, 0x00b5, 0x03c4, 0x03a6, 0x0398, 0x03a9, 0x03b4, 0x221e, 0x03c6, 0x03b5, 0x2229,
        0x2261, 0x00b1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00f7, 0x2248, 0x00b0, 0x2219, 0x00b7, 0x221a, 0x207f, 0x00b2, 0x25a0, 0x00a0,
    };

    /** Well-formed UTF-8 only: no overlong forms (an overlong "/" or "." must not slip past
        the checks of a name's separators), no surrogates, nothing above U+10FFFF. */
    bool isWellFormedUtf8 (const juce::uint8* bytes, size_t length)
    {
        for (size_t i = 0; i < length;)
        {
            const auto lead = bytes[i];
            size_t extra = 0;
            juce::uint32 lowest = 0, code = 0;

            if (lead < 0x80)                 { ++i; continue; }
            else if ((lead & 0xe0) == 0xc0)  { extra = 1; lowest = 0x80;    code = lead & 0x1fu; }
            else if ((lead & 0xf0) == 0xe0)  { extra = 2; lowest = 0x800;   code = lead & 0x0fu; }
            else if ((lead & 0xf8) == 0xf0)  { extra = 3; lowest = 0x10000; code = lead & 0x07u; }
            else                             return false;

            // The whole sequence must fit: with a three-byte lead and only two bytes left, 2 <= 2
            // refuses the name before the loop can read past its end.
            if (length - i <= extra)
                return false;

            for (size_t k = 1; k <= extra; ++k)
            {
                if ((bytes[i + k] & 0xc0) != 0x80)
                    return false;

                // Each continuation byte adds six bits: for e2 82 ac the code goes from 0x2 to
                // 0x82 to 0x20ac.
                code = (code << 6) | (bytes[i + k] & 0x3fu);
            }

            // lowest is the smallest code that needs this many bytes, so c0 af, which yields 0x2f
            // and so less than 0x80, is refused.
            if (code < lowest || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return false;

            i += extra + 1;
        }

        return true;
    }
}

bool decodeEntryName (const juce::uint8* bytes, size_t length, bool flaggedUtf8, juce::String& name)
{
    // Cleared first, so that a refused name leaves the caller with empty text rather than an
    // earlier value.
    name.clear();

    if (std::memchr (bytes, 0, length) != nullptr)
        return false;

    const auto* text = reinterpret_cast<const char*> (bytes);

    if (flaggedUtf8)
    {
        if (! isWellFormedUtf8 (bytes, length))
            return false;

        // Exactly length bytes: JUCE's string from a start and an end pointer reads the byte at
        // the start before it compares the two, one past the name when the name is empty.
        name = juce::String::fromUTF8 (text, (int) length);
        return true;
    }

    juce::String decoded;
    // Three bytes for each character are enough in UTF-8, as every value in the table is below
    // 0x10000.
    decoded.preallocateBytes (length * 3);

    // Each byte stands for one character, so no byte is refused here: 0x82 takes index 2 of the
    // table, which is 0x00e9.
    for (size_t i = 0; i < length; ++i)
        decoded << juce::String::charToString (bytes[i] < 0x80 ? (juce::juce_wchar) bytes[i] : codePage437UpperHalf[bytes[i] - 0x80]);

    name = decoded;
    return true;
}

juce::String describeRawEntryName (const juce::uint8* bytes, size_t length)
{
    juce::String shown;

    for (size_t i = 0; i < length; ++i)
    {
        // A backslash is escaped too, as \x5c, so that a real one cannot be mistaken for the start
        // of an escape. A newline becomes \x0a, its single digit padded to two.
        if (bytes[i] >= 0x20 && bytes[i] < 0x7f && bytes[i] != '\\')
            shown << juce::String::charToString ((juce::juce_wchar) bytes[i]);
        else
            shown << "\\x" << juce::String::toHexString ((int) bytes[i]).paddedLeft ('0', 2);
    }

    return shown;
}
