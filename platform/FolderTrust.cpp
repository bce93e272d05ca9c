#include "platform/FolderTrust.h"
#include "platform/Platform.h"

juce::String UntrustedEntry::describe() const
{
    const juce::String kind (entry.isDirectory() ? "folder" : "file");
    const auto what = isLink ? "This " + kind + " is a link that the installer did not make:"
                             : "Users other than the administrators can change this " + kind + ":";

    return what + "\n" + entry.getFullPathName();
}

bool liesInCommonDataFolder (const juce::File& path)
{
    // By the paths alone, not juce::File::isAChildOf: that recurses once per level, and a path
    // made from archive names may have thousands.
    const auto top = Platform::getCurrent().getCommonApplicationDataFolder();
    auto prefix = top.getFullPathName();

    if (! prefix.endsWithChar (juce::File::getSeparatorChar()))
        prefix << juce::File::getSeparatorChar();

    const auto full = path.getFullPathName();
    return path == top || (juce::File::areFileNamesCaseSensitive() ? full.startsWith (prefix)
                                                                   : full.startsWithIgnoreCase (prefix));
}

UntrustedEntry findUntrustedEntry (const juce::File& path)
{
    if (! liesInCommonDataFolder (path))
        return {};

    const auto top = Platform::getCurrent().getCommonApplicationDataFolder();
    juce::Array<juce::File> levels;

    for (auto f = path; ; f = f.getParentDirectory())
    {
        levels.insert (0, f);

        if (f == top || f == f.getParentDirectory())
            break;
    }

    for (const auto& f : levels)
    {
        if (f.isSymbolicLink())
            return { f, true };

        if (! f.exists())
            break;              // nothing below it exists either

        // Every user may add entries to the application-data folder itself; what they add is
        // theirs, and judged as the next level.
        if (NativeSystem::canOthersChange (f, f == top))
            return { f, false };
    }

    return {};
}

bool isTrustedLink (const juce::File& link)
{
    const auto holder = link.getParentDirectory();

    return link.isSymbolicLink() && ! NativeSystem::canOthersChangeLink (link)
        && ! holder.isSymbolicLink() && ! NativeSystem::canOthersChange (holder);
}
