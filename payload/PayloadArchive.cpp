#include "payload/PayloadArchive.h"

void PayloadArchive::assemble (const PayloadPieces& pieces)
{
    for (int i = 0; i < pieces.count; ++i)
        payloadStream.write (pieces.pieces[i].data, pieces.pieces[i].size);

    // No second copy of the payload: the ZIP reads the stream's own memory.
    auto* input = new juce::MemoryInputStream (payloadStream.getData(), payloadStream.getDataSize(), false);
    archive = std::make_unique<juce::ZipFile> (input, true);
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
