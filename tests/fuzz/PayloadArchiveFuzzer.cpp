// Arbitrary bytes as the payload: assembly, the four archive queries, the checked read of every
// entry, and the folder extraction into a temporary folder, which must not write anything
// outside the item folder it is given.

#include "payload/PayloadArchive.h"
#include "engine/ArchiveFolderExtraction.h"
#include "engine/FileOperations.h"
#include "platform/Dialogs.h"

#include <cstdio>
#include <cstdlib>

namespace
{
    /** Message boxes answered at once (extraction reports an unreadable entry in one). */
    struct SilentDialogs : public Dialogs
    {
        void showMessageBox (Dialogs::Icon, const juce::String&, const juce::String&, const juce::String&) override {}
        bool showOkCancelBox (Dialogs::Icon, const juce::String&, const juce::String&,
                              const juce::String&, const juce::String&) override { return false; }
        int showYesNoCancelBox (Dialogs::Icon, const juce::String&, const juce::String&,
                                const juce::String&, const juce::String&, const juce::String&) override { return 0; }

        Dialogs::ScopedOverride installed { *this };
    };

    [[noreturn]] void fail (const juce::String& what)
    {
        std::fprintf (stderr, "%s\n", what.toRawUTF8());
        std::abort();
    }

    /** Everything below folder, links not followed. */
    juce::StringArray listBelow (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
            names.add (entry.getFile().getRelativePathFrom (folder));

        names.sort (false);
        return names;
    }

    void exerciseQueries (const PayloadArchive& archive, juce::StringArray& prefixes)
    {
        for (auto* name : { "metaData/productName.txt", "metaData/logo.svg", "VST 64bit/Oskel.dll" })
        {
            std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (name));

            if (stream != nullptr)
            {
                juce::MemoryBlock data;
                stream->readIntoMemoryBlock (data, 1 << 20);
            }

            archive.readEntryAsText (name);
        }

        const int count = std::min (archive.getNumEntries(), 64);

        for (int i = 0; i < count; ++i)
        {
            const auto* entry = archive.getEntry (i);

            if (entry == nullptr)
                fail ("no entry at an index below the count");

            const auto& name = entry->filename;

            if (! archive.hasEntryStartingWith (name))
                fail ("an entry does not start with its own name");

            const auto top = name.upToFirstOccurrenceOf ("/", true, false);
            archive.getEntryBytesUnder (top);
            prefixes.addIfNotAlreadyThere (top);

            juce::MemoryBlock data;
            const auto read = archive.readVerifiedEntry (i, data);

            if (read == PayloadArchive::ReadResult::ok && (juce::int64) data.getSize() != entry->uncompressedSize)
                fail ("a verified entry differs from its recorded size: " + name);

            if (read == PayloadArchive::ReadResult::ok)
                archive.readEntryAsText (name);
        }

        archive.hasEntryStartingWith ({});
        archive.getEntryListing();
    }
}

// libFuzzer's entry point, declared here as its own header would.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* bytes, size_t size)
{
    static SilentDialogs dialogs;

    PayloadArchive archive;
    const PayloadPiece piece { bytes, size };
    archive.assemble ({ &piece, 1 });

    juce::StringArray prefixes { "ContentLibrary/", "AAX/Oskel.aaxplugin/" };
    exerciseQueries (archive, prefixes);

    // The item folder sits in a folder of its own, beside a file that must stay as it is.
    const auto root = juce::File::createTempFile ("payload-fuzz");
    const auto item = root.getChildFile ("Parent/Item");
    const auto bystander = root.getChildFile ("Parent/bystander.txt");
    item.createDirectory();
    bystander.replaceWithText ("bystander");
    const auto before = listBelow (root);

    for (auto& prefix : prefixes)
        if (prefix.endsWithChar ('/'))
            extractArchiveFolder (archive, prefix, item);

    const auto itemPath = juce::String ("Parent") + juce::File::getSeparatorChar() + "Item" + juce::File::getSeparatorChar();
    juce::StringArray after;

    for (auto& path : listBelow (root))
        if (! path.startsWith (itemPath))
            after.add (path);

    if (after != before || bystander.loadFileAsString() != "bystander")
        fail ("written outside the item folder:\n" + after.joinIntoString ("\n"));

    // Not juce::File::setReadOnly (false, true): it follows the links an archive may have made.
    clearReadOnlyBelow (root);
    root.deleteRecursively();
    return 0;
}
