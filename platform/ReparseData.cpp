/*
 * Converts between the raw data of a junction or symbolic link and a plain path, in both
 * directions, on memory alone. Reading goes from the outside in: targetOf checks the sizes and
 * tag, then the name's bounds, then its text, and last the form of the path, giving an empty
 * string at the first failure. Writing settles the form first, then the sizes, then fills the
 * bytes. Both directions use the same path checks.
 */
#include "platform/ReparseData.h"

namespace ReparseData
{

namespace
{
    // The layout, little-endian: tag (4 bytes), length of what follows the first 8 (2), reserved
    // (2); then the names' offsets and lengths in bytes (2 each: substitute, print), a symbolic
    // link's flags (4), and the names themselves in UTF-16, offsets counted from their start.
    constexpr size_t headerSize = 8;
    constexpr size_t namesFieldsSize = 8;
    constexpr size_t flagsSize = 4;

    juce::uint16 read16 (const juce::uint8* p)  { return (juce::uint16) (p[0] | (p[1] << 8)); }
    juce::uint32 read32 (const juce::uint8* p)  { return (juce::uint32) read16 (p) | ((juce::uint32) read16 (p + 2) << 16); }

    // Keeps the low 16 bits only, so callers must pass values that fit.
    void write16 (juce::uint8* p, size_t value)     { p[0] = (juce::uint8) value; p[1] = (juce::uint8) (value >> 8); }
    void write32 (juce::uint8* p, juce::uint32 value) { write16 (p, value & 0xffff); write16 (p + 2, value >> 16); }

    /** length bytes of UTF-16 at p; false on an odd length, a NUL inside, or a lone surrogate. */
    bool decode (const juce::uint8* p, size_t length, juce::String& text)
    {
        if (length % 2 != 0)
            return false;

        // The extra zero unit ends the text for the calls below, which take no length or look one
        // unit past a high surrogate.
        std::vector<juce::uint16> units (length / 2 + 1, 0);

        // A NUL would end the string early, and the path judged would be shorter than the one
        // stored.
        for (size_t i = 0; i < length / 2; ++i)
            if ((units[i] = read16 (p + 2 * i)) == 0)
                return false;

        if (! juce::CharPointer_UTF16::isValidString (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (units.data()),
                                                      (int) (units.size() * 2)))
            return false;

        text = juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (units.data())));
        return true;
    }

    bool isDrivePath (const juce::String& path)
    {
        return path.length() >= 3 && juce::CharacterFunctions::isLetter (path[0]) && path[1] == ':' && path[2] == '\\';
    }

    bool isSharePath (const juce::String& path)
    {
        // The third character rules out device forms such as \\?\C:\x and \\.\name.
        return path.startsWith ("\\\\") && path.length() > 2 && path[2] != '\\' && path[2] != '?' && path[2] != '.';
    }

    /** A relative path as a link may hold it: no root, no drive, no device. */
    bool isRelativePath (const juce::String& path)
    {
        // A colon is refused anywhere, so C:folder does not pass as relative.
        return path.isNotEmpty() && ! path.startsWithChar ('\\') && ! path.containsChar (':');
    }
}

juce::String targetOf (const void* data, size_t size)
{
    const auto* bytes = static_cast<const juce::uint8*> (data);

    if (bytes == nullptr || size < headerSize + namesFieldsSize)
        return {};

    const auto tag = read32 (bytes);
    const size_t end = headerSize + read16 (bytes + 4);
    const bool isLink = tag == symbolicLinkTag;

    if ((! isLink && tag != mountPointTag) || end > size)
        return {};

    const auto* fields = bytes + headerSize;
    // Names start at byte 16 in a junction and at byte 20 in a symbolic link, which has the flags
    // in between.
    const size_t namesStart = headerSize + namesFieldsSize + (isLink ? flagsSize : 0);
    const size_t offset = read16 (fields), length = read16 (fields + 2);

    // The first test must come first: the sizes are unsigned, and end - namesStart would wrap
    // round. It also ensures that a link's flags, read further down, lie inside the data.
    if (namesStart > end || offset + length > end - namesStart)
        return {};

    juce::String name;

    if (length == 0 || ! decode (bytes + namesStart + offset, length, name))
        return {};

    if (isLink && (read32 (fields + namesFieldsSize) & relativeFlag) != 0)
        return isRelativePath (name) ? name : juce::String();

    // The system's own form of a path: \??\C:\... or \??\UNC\host\share\...
    if (name.startsWith ("\\??\\UNC\\"))
    {
        const auto share = "\\\\" + name.substring (8);
        return isSharePath (share) ? share : juce::String();
    }

    if (name.startsWith ("\\??\\") && isDrivePath (name.substring (4)))
        return name.substring (4);

    return {};
}

juce::MemoryBlock symbolicLinkTo (const juce::String& target)
{
    const bool relative = isRelativePath (target);
    const auto substitute = isDrivePath (target) ? "\\??\\" + target
                          : isSharePath (target) ? "\\??\\UNC\\" + target.substring (2)
                          : relative             ? target
                                                 : juce::String();

    const auto bytesOf = [] (const juce::String& s) { return juce::CharPointer_UTF16::getBytesRequiredFor (s.getCharPointer()); };
    const auto substituteBytes = bytesOf (substitute), printBytes = bytesOf (target);
    const auto namesStart = headerSize + namesFieldsSize + flagsSize;
    const auto total = namesStart + substituteBytes + printBytes;

    // The limit also keeps every length and offset below within its 16-bit field.
    if (substitute.isEmpty() || total > maximumSize)
        return {};

    juce::MemoryBlock block (total, true);
    auto* p = static_cast<juce::uint8*> (block.getData());
    write32 (p, symbolicLinkTag);
    write16 (p + 4, total - headerSize);
    write16 (p + 8, 0);
    write16 (p + 10, substituteBytes);
    write16 (p + 12, substituteBytes);
    write16 (p + 14, printBytes);
    write32 (p + 16, relative ? relativeFlag : 0);

    auto* at = p + namesStart;

    // Same order as the offsets above: the print name follows the substitute directly, with no NUL
    // between. A character outside the basic plane gives two units, which bytesOf has counted as 4
    // bytes.
    for (const auto* s : { &substitute, &target })
        for (auto c = s->getCharPointer(); ! c.isEmpty();)
        {
            juce::CharPointer_UTF16::CharType units[2] = {};
            juce::CharPointer_UTF16 out (units);
            out.write (c.getAndAdvance());

            for (size_t i = 0; i < (size_t) (out.getAddress() - units); ++i, at += 2)
                write16 (at, (juce::uint16) units[i]);
        }

    return block;
}

}
