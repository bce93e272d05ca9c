#include "engine/ArchiveFolderExtraction.h"
#include "engine/FileOperations.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"

namespace
{
    /** A name that getChildFile would resolve outside the item folder: a ".." component,
        an absolute path or a drive. */
    bool escapesFolder (const juce::String& rel)
    {
        if (rel.startsWithChar ('/') || rel.startsWithChar ('\\') || rel.containsChar (':'))
            return true;

        juce::StringArray components;
        components.addTokens (rel, "/\\", {});
        return components.contains ("..");
    }

    /** An entry's name below prefix, without the slash that ends a folder's name. */
    struct NameBelow
    {
        bool found = false;         // false: not below prefix, or prefix itself
        juce::String rel;           // may be empty for a name such as "prefix//": the folder itself
        bool isFolder = false;
    };

    NameBelow nameBelow (const juce::String& name, const juce::String& prefix)
    {
        if (! name.startsWith (prefix) || name.length() == prefix.length())
            return {};

        NameBelow below { true, name.substring (prefix.length()), false };

        below.isFolder = below.rel.endsWithChar ('/') || below.rel.endsWithChar ('\\');

        if (below.isFolder)
            below.rel = below.rel.dropLastCharacters (1);

        if (below.rel.startsWithChar ('/') || below.rel.startsWithChar ('\\'))
            below.rel = below.rel.substring (1);

        return below;
    }
}

void appendFolderFileEntries (const PayloadArchive& archive, const juce::String& prefix, std::vector<int>& order)
{
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        const auto below = nameBelow (entry->filename, prefix);

        if (below.found && ! below.isFolder && ! entry->isSymbolicLink)
            order.push_back (archive.indexOfEntry (entry->filename));
    }
}

juce::Result extractArchiveFolder (const PayloadArchive& archive, const juce::String& prefix, const juce::File& folder,
                                   const juce::File& shownAs, juce::Array<juce::File>* written,
                                   PayloadReadAhead* readAhead)
{
    auto& fs = FileSystem::getCurrent();
    const auto& named = shownAs == juce::File() ? folder : shownAs;

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        const auto& name = entry->filename;
        // A name that comes down to the folder itself is refused below, as one outside it.
        const auto [found, rel, isFolderEntry] = nameBelow (name, prefix);

        if (! found)
            continue;

        const auto target = folder.getChildFile (rel);
        const auto shown = named == folder ? target.getFullPathName() : named.getChildFile (rel).getFullPathName();

        if (escapesFolder (rel) || ! liesInside (target, folder)
            || liesBeyondLink (folder, target, ! entry->isSymbolicLink))
            return juce::Result::fail ("Refused to write outside the installation folder: " + name);

        if (isFolderEntry)
        {
            // The library's folders are the administrators' alone, whatever the umask.
            const auto created = liesInCommonDataFolder (target) ? fs.createPrivateDirectory (target)
                                                                 : fs.createDirectory (target);

            if (created.failed())
                return juce::Result::fail (shown + "\n" + created.getErrorMessage());

            continue;
        }

        // The entry is read by its name, as every archive query does, and checked against the
        // CRC-32 and size the archive records for it: a file as it streams to the disk, a
        // link's text before the link is made.
        const auto index = archive.indexOfEntry (name);
        PayloadReadAhead::Reader reader (readAhead, archive, index);

        if (reader.getOpenResult() == PayloadArchive::ReadResult::cannotOpen)
        {
            showInternalError (553565732);
            continue;
        }

        if (reader.getOpenResult() == PayloadArchive::ReadResult::damaged)
            return juce::Result::fail ("Could not create:\n" + shown);

        if (entry->isSymbolicLink)
        {
            juce::MemoryBlock data;

            if (archive.readVerifiedEntry (index, data) != PayloadArchive::ReadResult::ok)
                return juce::Result::fail ("Could not create:\n" + shown);

            const auto linkText = juce::String::fromUTF8 (static_cast<const char*> (data.getData()), (int) data.getSize());
            // Resolved where the link will finally lie, not in a staging folder that goes away.
            const auto resolved = named.getChildFile (rel).getParentDirectory().getChildFile (linkText);

            // Its kind comes from the tree being staged (the final place holds nothing yet on a
            // first install, the old tree on an update): a folder there or in the archive.
            const auto staged = target.getParentDirectory().getChildFile (linkText);
            const auto isFolder = liesInside (staged, folder)
                                    ? staged.isDirectory()
                                        || archive.hasEntryStartingWith (prefix + staged.getRelativePathFrom (folder)
                                                                                        .replaceCharacter ('\\', '/') + "/")
                                    : staged == folder || resolved.isDirectory();

            if (! fs.createSymbolicLink (target, resolved.getFullPathName(), isFolder))
                return juce::Result::fail ("Failed to create symbolic link: " + shown);
        }
        else if (! replaceFileWithEntry (target, reader))
        {
            return juce::Result::fail ("Could not create:\n" + shown);
        }
        else if (written != nullptr)
        {
            written->add (target);
        }
    }

    return juce::Result::ok();
}
