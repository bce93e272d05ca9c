#include "engine/ArchiveFolderExtraction.h"
#include "engine/FileOperations.h"
#include "platform/Platform.h"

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
}

juce::Result extractArchiveFolder (const PayloadArchive& archive, const juce::String& prefix, const juce::File& folder)
{
    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto* entry = archive.getEntry (i);
        const auto& name = entry->filename;

        if (! name.startsWith (prefix))
            continue;

        auto rel = name.substring (prefix.length());

        if (rel.isEmpty())
            continue;

        const bool isFolderEntry = rel.endsWithChar ('/') || rel.endsWithChar ('\\');

        if (isFolderEntry)
            rel = rel.dropLastCharacters (1);

        if (rel.startsWithChar ('/') || rel.startsWithChar ('\\'))
            rel = rel.substring (1);

        const auto target = folder.getChildFile (rel);

        if (escapesFolder (rel) || ! target.isAChildOf (folder)
            || liesBeyondLink (folder, target, ! entry->isSymbolicLink))
            return juce::Result::fail ("Refused to write outside the installation folder: " + name);

        if (isFolderEntry)
        {
            const auto created = target.createDirectory();

            if (created.failed())
                return juce::Result::fail (target.getFullPathName() + "\n" + created.getErrorMessage());

            continue;
        }

        std::unique_ptr<juce::InputStream> stream (archive.createStreamForEntry (name));

        if (stream == nullptr)
        {
            showInternalError (553565732);
            continue;
        }

        if (entry->isSymbolicLink)
        {
            const auto linkText = stream->readEntireStreamAsString();
            const auto resolved = target.getParentDirectory().getChildFile (linkText);

            if (! NativeSystem::createSymbolicLink (target, resolved.getFullPathName()))
                return juce::Result::fail ("Failed to create symbolic link: " + target.getFullPathName());
        }
        else
        {
            juce::MemoryBlock data;
            stream->readIntoMemoryBlock (data);

            if (! replaceFileWithData (target, data))
                return juce::Result::fail ("Could not create:\n" + target.getFullPathName());
        }
    }

    return juce::Result::ok();
}
