#pragma once

#include "payload/PayloadArchive.h"
#include "productzip/ZipBuilder.h"

/** Bytes that deflate cannot shrink, the same for the same seed. */
inline juce::MemoryBlock randomBytes (size_t size, int seed)
{
    juce::MemoryBlock data (size);
    juce::Random random (seed);
    random.fillBitsRandomly (data.getData(), data.getSize());
    return data;
}

/** A payload built in memory by a test, served as pieces of the given size. */
struct TestPayload
{
    explicit TestPayload (const ZipBuilder& zip, size_t pieceSize = payloadPieceSize)
        : TestPayload (zip.toMemory(), pieceSize)
    {
    }

    explicit TestPayload (juce::MemoryBlock zipBytes, size_t pieceSize = payloadPieceSize)
        : bytes (std::move (zipBytes))
    {
        for (auto range : splitIntoPieces ((juce::int64) bytes.getSize(), (juce::int64) pieceSize))
            pieceList.push_back ({ static_cast<const char*> (bytes.getData()) + range.getStart(),
                                   (size_t) range.getLength() });
    }

    PayloadPieces pieces() const { return { pieceList.data(), (int) pieceList.size() }; }

    juce::MemoryBlock bytes;
    std::vector<PayloadPiece> pieceList;
};

/** The same payload with every piece in a block of its own, as pieces that do not lie back to
    back in memory. */
struct ScatteredPayload
{
    explicit ScatteredPayload (const juce::MemoryBlock& zipBytes, size_t pieceSize = payloadPieceSize)
    {
        for (auto range : splitIntoPieces ((juce::int64) zipBytes.getSize(), (juce::int64) pieceSize))
            blocks.emplace_back (static_cast<const char*> (zipBytes.getData()) + range.getStart(), (size_t) range.getLength());

        for (auto& b : blocks)
            pieceList.push_back ({ b.getData(), b.getSize() });
    }

    PayloadPieces pieces() const { return { pieceList.data(), (int) pieceList.size() }; }

    std::vector<juce::MemoryBlock> blocks;
    std::vector<PayloadPiece> pieceList;
};

/** Sets a field of the named entry's central directory record (8: flags, 10: method, 20:
    compressed size, 24: uncompressed size, 42: local header offset); numBytes 2 or 4. */
inline juce::MemoryBlock withRecordField (juce::MemoryBlock zip, const juce::String& name, size_t field, juce::uint32 value,
                                          size_t numBytes = 4)
{
    auto* bytes = static_cast<juce::uint8*> (zip.getData());
    const auto nameLength = (size_t) name.getNumBytesAsUTF8();

    for (size_t pos = 0; pos + 46 + nameLength <= zip.getSize(); ++pos)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + pos) == 0x02014b50
             && juce::ByteOrder::littleEndianShort (bytes + pos + 28) == nameLength
             && std::memcmp (bytes + pos + 46, name.toRawUTF8(), nameLength) == 0)
        {
            for (size_t i = 0; i < numBytes; ++i)
                bytes[pos + field + i] = (juce::uint8) (value >> (8 * i));

            return zip;
        }
    }

    jassertfalse;
    return zip;
}

/** What withStoredName does with an entry's UTF-8 flag (general-purpose bit 11). */
enum class NameFlag { keep, utf8, none };

/** Gives every entry called from the stored name bytes `to` (no longer than from) in its local
    header and its central record; the bytes left over join the extra field, so every offset in
    the archive stays valid. */
inline juce::MemoryBlock withStoredName (juce::MemoryBlock zip, const juce::String& from, const juce::MemoryBlock& to,
                                         NameFlag flag = NameFlag::keep)
{
    auto* bytes = static_cast<juce::uint8*> (zip.getData());
    const auto fromLength = (size_t) from.getNumBytesAsUTF8();
    jassert (to.getSize() <= fromLength);
    int changed = 0;

    for (size_t pos = 0; pos + 46 + fromLength <= zip.getSize(); ++pos)
    {
        const auto signature = juce::ByteOrder::littleEndianInt (bytes + pos);
        const bool local = signature == 0x04034b50, central = signature == 0x02014b50;
        const size_t nameField = local ? 26 : 28, headerSize = local ? 30 : 46, flagField = local ? 6 : 8;

        if ((! local && ! central) || juce::ByteOrder::littleEndianShort (bytes + pos + nameField) != fromLength
             || std::memcmp (bytes + pos + headerSize, from.toRawUTF8(), fromLength) != 0)
            continue;

        if (! to.isEmpty())
            std::memcpy (bytes + pos + headerSize, to.getData(), to.getSize());
        const auto extra = (size_t) juce::ByteOrder::littleEndianShort (bytes + pos + nameField + 2) + fromLength - to.getSize();
        auto flags = juce::ByteOrder::littleEndianShort (bytes + pos + flagField);

        if (flag != NameFlag::keep)
            flags = (juce::uint16) ((flags & ~0x800) | (flag == NameFlag::utf8 ? 0x800 : 0));

        for (auto [offset, value] : { std::pair<size_t, size_t> { nameField, to.getSize() }, { nameField + 2, extra }, { flagField, flags } })
        {
            bytes[pos + offset]     = (juce::uint8) (value & 0xff);
            bytes[pos + offset + 1] = (juce::uint8) (value >> 8);
        }

        ++changed;
    }

    jassert (changed >= 2);     // at least one local header and one central record
    juce::ignoreUnused (changed);
    return zip;
}

/** The folder and file entries of a small but complete product named Oskel. */
inline ZipBuilder makeProductZip (bool withMetaData = true)
{
    ZipBuilder zip;

    if (withMetaData)
    {
        zip.addFolder ("metaData");
        zip.addFile ("metaData/productName.txt", juce::String ("Oskel"));
        zip.addFile ("metaData/FullName.txt", juce::String());
        zip.addFile ("metaData/productNameAdd.txt", juce::String ("Demo"));
        zip.addFile ("metaData/version.txt", juce::String ("1.0.3"));
        zip.addFile ("metaData/license.txt", juce::String ("Licence text\nline two"));
        zip.addFile ("metaData/logo.svg", juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\">"
                                                       "<rect width=\"10\" height=\"10\" fill=\"#fff\"/></svg>"));
    }

    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room impulse response"));
    zip.addFile ("ContentLibrary/Hall.oskel", juce::String ("hall impulse response, a little longer"));
    zip.addFile ("ContentLibrary/Old.oskel_relocated", juce::String ("Room.oskel"));
    zip.addFile ("ContentLibrary/ReadMe.txt", juce::String ("read me"));
    zip.addFolder ("VST 32bit");
    zip.addFile ("VST 32bit/Oskel.dll", juce::String ("vst2 32-bit binary"));
    zip.addFolder ("VST 64bit");
    zip.addFile ("VST 64bit/Oskel.dll", juce::String ("vst2 64-bit binary, longer"));
    zip.addFolder ("VST3 32bit");
    zip.addFile ("VST3 32bit/Oskel.vst3", juce::String ("vst3 32-bit binary"));
    zip.addFolder ("VST3 64bit");
    zip.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3 64-bit binary, longer"));
    zip.addFolder ("AAX");
    zip.addFolder ("AAX/Oskel.aaxplugin");
    zip.addFolder ("AAX/Oskel.aaxplugin/Contents");
    zip.addFolder ("AAX/Oskel.aaxplugin/Contents/Resources");
    zip.addFolder ("AAX/Oskel.aaxplugin/Contents/Win32");
    zip.addFolder ("AAX/Oskel.aaxplugin/Contents/x64");
    zip.addFile ("AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin", juce::String ("aax 64-bit binary"));
    zip.addFile ("AAX/Oskel.aaxplugin/Contents/Win32/Oskel.aaxplugin", juce::String ("aax 32-bit binary"));
    zip.addFile ("AAX/Oskel.aaxplugin/desktop.ini", juce::String ("desktop"));
    return zip;
}

/** Where the data of the named entry starts in a ZIP's bytes (found through its local header);
    -1 if the name is not there. */
inline juce::int64 findEntryData (const juce::MemoryBlock& zip, const juce::String& name)
{
    const auto* bytes = static_cast<const char*> (zip.getData());
    const auto nameLength = (size_t) name.getNumBytesAsUTF8();

    for (size_t pos = 0; pos + 30 + nameLength <= zip.getSize(); ++pos)
    {
        if (juce::ByteOrder::littleEndianInt (bytes + pos) == 0x04034b50
             && juce::ByteOrder::littleEndianShort (bytes + pos + 26) == nameLength
             && std::memcmp (bytes + pos + 30, name.toRawUTF8(), nameLength) == 0)
            return (juce::int64) (pos + 30 + nameLength + juce::ByteOrder::littleEndianShort (bytes + pos + 28));
    }

    return -1;
}
