#pragma once

#include "payload/PayloadArchive.h"
#include "productzip/ZipBuilder.h"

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
