#include "engine/InstalledFiles.h"
#include "engine/Staging.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"
#include "settings/PluginSetupProperties.h"

#include <zlib.h>

namespace
{
    const juce::String header ("PluginSetup installed files 1");

    /** A list larger than this is no list of ours. */
    constexpr juce::int64 maxListBytes = 32 * 1024 * 1024;

    /** FNV-1a over the path's UTF-8: fixed here, so that a list is found again by any later
        version of the installer whatever its library's string hashes do. */
    juce::String pathHash (const juce::String& path)
    {
        juce::uint64 h = 14695981039346656037ull;

        for (auto* p = path.toRawUTF8(); *p != 0; ++p)
            h = (h ^ (juce::uint8) *p) * 1099511628211ull;

        return juce::String::toHexString ((juce::int64) h).paddedLeft ('0', 16);
    }

    /** Size and CRC-32 of a plain file as it is now; nothing for a link, a folder, or a file
        that cannot be read whole. Only a file of the expected size is read when one is given,
        so that nothing else (a pipe planted under a listed name) is ever opened. */
    std::optional<InstalledFiles::Entry> describeFile (const juce::File& file, juce::int64 expectedSize = -1)
    {
        if (file.isSymbolicLink() || ! file.existsAsFile())
            return {};

        InstalledFiles::Entry e;
        e.size = file.getSize();

        if (expectedSize >= 0 && e.size != expectedSize)
            return e;

        if (e.size == 0)
            return e;

        juce::FileInputStream in (file);

        if (! in.openedOk())
            return {};

        juce::HeapBlock<char> buffer (65536);
        uLong crc = crc32 (0, nullptr, 0);
        juce::int64 total = 0;

        for (;;)
        {
            const int n = in.read (buffer, 65536);

            if (n <= 0)
                break;

            crc = crc32 (crc, reinterpret_cast<const Bytef*> (buffer.get()), (uInt) n);
            total += n;
        }

        if (total != e.size)
            return {};

        e.crc = (juce::uint32) crc;
        return e;
    }

    /** A relative name that the installer could have written: "/"-separated, no empty, "." or
        ".." part, no backslash, drive colon or control character. */
    bool isPlainRelativeName (const juce::String& name)
    {
        if (name.isEmpty() || name.containsAnyOf ("\\:"))
            return false;

        for (auto c : name)
            if (c < 0x20 || c == 0x7f)
                return false;

        for (const auto& part : juce::StringArray::fromTokens (name, "/", {}))
            if (part.isEmpty() || part == "." || part == "..")
                return false;

        return true;
    }
}

//==============================================================================
juce::File InstalledFiles::getListFile (const juce::File& item)
{
    auto path = item.getFullPathName();

    if (! juce::File::areFileNamesCaseSensitive())
        path = path.toLowerCase();

    // Beside the settings, in the installer's own folder: per item name (and so per product)
    // and per folder, as a product's library may be installed into more than one.
    return PluginSetupProperties::getSettingsFile().getParentDirectory()
               .getChildFile ("Installed files")
               .getChildFile (juce::File::createLegalFileName (item.getFileName()) + "-" + pathHash (path) + ".list");
}

juce::String InstalledFiles::keyOf (const juce::String& name)
{
    return juce::File::areFileNamesCaseSensitive() ? name : name.toLowerCase();
}

juce::String InstalledFiles::relativeName (const juce::File& item, const juce::File& file)
{
    return file.getRelativePathFrom (item).replaceCharacter ('\\', '/');
}

bool InstalledFiles::parse (const juce::MemoryBlock& data)
{
    if (! juce::CharPointer_UTF8::isValidString (static_cast<const char*> (data.getData()), (int) data.getSize()))
        return false;

    const auto text = data.toString();

    if (! text.endsWithChar ('\n'))
        return false;

    auto lines = juce::StringArray::fromTokens (text.dropLastCharacters (1), "\n", {});

    if (lines.isEmpty() || lines[0] != header)
        return false;

    for (int i = 1; i < lines.size(); ++i)
    {
        // "<size> <crc, 8 hex digits> <name>"
        const auto& line = lines.getReference (i);
        const auto sizeText = line.upToFirstOccurrenceOf (" ", false, false);
        const auto rest = line.fromFirstOccurrenceOf (" ", false, false);
        const auto crcText = rest.upToFirstOccurrenceOf (" ", false, false);
        Entry e;
        e.name = rest.fromFirstOccurrenceOf (" ", false, false);

        if (sizeText.isEmpty() || sizeText.length() > 18 || ! sizeText.containsOnly ("0123456789")
             || crcText.length() != 8 || ! crcText.containsOnly ("0123456789abcdef")
             || ! isPlainRelativeName (e.name))
            return false;

        e.size = sizeText.getLargeIntValue();
        e.crc = (juce::uint32) crcText.getHexValue64();

        if (! entries.emplace (keyOf (e.name), e).second)
            return false;       // a name twice: not written by us
    }

    return true;
}

InstalledFiles InstalledFiles::readFor (const juce::File& item, const std::function<void (const juce::String&)>& log)
{
    const auto file = getListFile (item);
    InstalledFiles list;
    juce::String why;

    if (const auto untrusted = findUntrustedEntry (file); untrusted.found())
        why = untrusted.isLink ? "it lies behind a link" : "other users can change it";
    else if (! file.exists())
        list.source = Source::none;
    else if (file.isDirectory() || file.getSize() > maxListBytes)
        why = "it is not a list";
    else
    {
        juce::MemoryBlock data;

        if (! file.loadFileAsData (data))
            why = "it cannot be read";
        else if (! list.parse (data))
            why = "it is malformed";
    }

    if (why.isNotEmpty())
    {
        log ("List of installed files not used, " + why + ": " + file.getFullPathName());
        list.entries.clear();
        list.source = Source::refused;
    }
    else if (list.source == Source::none)
    {
        log ("No list of installed files: the files of the library's types are taken as installed: "
               + item.getFullPathName());
    }

    return list;
}

InstalledFiles InstalledFiles::describeFolder (const juce::File& folder)
{
    InstalledFiles list;

    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                        juce::File::FollowSymlinks::no))
        list.addAsItIs (folder, e.getFile());

    return list;
}

juce::String InstalledFiles::whyKept (const juce::File& item, const juce::File& file) const
{
    switch (source)
    {
        case Source::none:      return {};
        case Source::refused:   return "no trusted list of installed files";
        case Source::listed:    break;
    }

    if (entries.count (keyOf (relativeName (item, file))) == 0)
        return "not installed by this installer";

    return holds (item, file) ? juce::String() : "changed since it was installed";
}

bool InstalledFiles::holds (const juce::File& item, const juce::File& file) const
{
    const auto found = entries.find (keyOf (relativeName (item, file)));

    if (found == entries.end())
        return false;

    const auto now = describeFile (file, found->second.size);
    return now && now->size == found->second.size && now->crc == found->second.crc;
}

bool InstalledFiles::addAsItIs (const juce::File& item, const juce::File& file)
{
    auto e = describeFile (file);

    if (! e)
        return false;

    e->name = relativeName (item, file);
    entries[keyOf (e->name)] = *e;
    return true;
}

void InstalledFiles::addFrom (const InstalledFiles& other, const juce::File& item, const juce::File& file)
{
    const auto key = keyOf (relativeName (item, file));
    const auto found = other.entries.find (key);

    if (found != other.entries.end())
        entries[key] = found->second;
}

bool InstalledFiles::writeFor (const juce::File& item, const std::function<void (const juce::String&)>& log) const
{
    auto& fs = FileSystem::getCurrent();
    const auto file = getListFile (item);
    const auto folder = file.getParentDirectory();
    const auto failed = [&] (const juce::String& why)
    {
        log ("Could not record the installed files (" + why + "): " + file.getFullPathName());
        return false;
    };

    if (! folder.isDirectory() && fs.createPrivateDirectory (folder).failed())
        return failed ("no folder");

    if (const auto untrusted = findUntrustedEntry (folder); untrusted.found())
        return failed (untrusted.isLink ? "the folder lies behind a link" : "other users can change the folder");

    juce::String text (header + "\n");

    for (const auto& [key, e] : entries)
        text << e.size << " " << juce::String::toHexString ((juce::int64) e.crc).paddedLeft ('0', 8) << " " << e.name << "\n";

    // What a run cut short left here goes first; the list itself is replaced in one step.
    Staging::removeStale (file, log);
    const auto temp = Staging::newEntryBeside (file);
    juce::MemoryInputStream content (text.toRawUTF8(), text.getNumBytesAsUTF8(), false);
    bool recorded = false;

    // Identified in the staging journal as soon as it exists, before its content is written.
    const auto fromText = [&] (void* dest, int maxBytes)
    {
        if (! recorded && ! (recorded = Staging::recordMade (temp)))
            return -1;

        return content.read (dest, maxBytes);
    };

    if (temp == juce::File())
        return failed ("no staging journal");

    // On the disk whole before it takes the old list's place.
    if (const auto why = Staging::replaceInOneStep (temp, file, [&] { return fs.writeFile (temp, fromText) && fs.flushFiles ({ temp }); });
        why.isNotEmpty())
        return failed (why);

    return true;
}

bool InstalledFiles::removeFor (const juce::File& item, const std::function<void (const juce::String&)>& log)
{
    const auto file = getListFile (item);

    if (! file.exists() && ! file.isSymbolicLink())
        return true;

    if (findUntrustedEntry (file.getParentDirectory()).found())
        return false;

    if (FileSystem::getCurrent().deleteFile (file, file.getParentDirectory()))
        return true;

    log ("Could not remove: " + file.getFullPathName());
    return false;
}
