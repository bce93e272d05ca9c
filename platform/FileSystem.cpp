#include "platform/FileSystem.h"
#include "platform/Platform.h"
#include <climits>

namespace
{
    /** False for a path longer than the system takes by its path: made through folder handles, it
        could still be created, but nothing that opens entries by path (a host scanning for
        plug-ins, Explorer, the installer's own checks) could reach it, nor remove it. */
    bool fitsPathLimit (const juce::File& entry)
    {
       #if JUCE_WINDOWS
        return entry.getFullPathName().length() < 260;      // MAX_PATH, with its terminating null
       #else
        return entry.getFullPathName().getNumBytesAsUTF8() < PATH_MAX;
       #endif
    }

    juce::Result tooLong (const juce::File& entry)
    {
        return juce::Result::fail ("The path is too long: " + entry.getFullPathName());
    }

    /** Creates folder and the levels above it that are missing, one at a time, each inside the
        folder found above it, with makeOne. */
    juce::Result createMissingLevels (const juce::File& folder, const std::function<bool (const juce::File&)>& makeOne)
    {
        if (! fitsPathLimit (folder))
            return tooLong (folder);

        juce::Array<juce::File> missing;

        for (auto f = folder; ! f.isDirectory() && f != f.getParentDirectory(); f = f.getParentDirectory())
            missing.insert (0, f);

        for (const auto& f : missing)
            if (! makeOne (f))
                return juce::Result::fail (f.exists() || f.isSymbolicLink() ? "Something is there already: " + f.getFullPathName()
                                                                            : "The folder could not be created: " + f.getFullPathName());

        return juce::Result::ok();
    }
}

FileSystem& FileSystem::getCurrent()
{
    return Overridable<FileSystem, SystemFileSystem>::getCurrent();
}

bool isNetworkPath (const juce::String& path)
{
    return path.substring (0, 2).replaceCharacter ('/', '\\') == "\\\\";
}

bool isDevicePath (const juce::String& path)
{
    const auto start = path.substring (0, 4).replaceCharacter ('/', '\\');
    return start == "\\\\?\\" || start == "\\\\.\\";
}

//==============================================================================
FileSystem::HoldAttempt SystemFileSystem::holdFolder (const juce::File& folder, const EntryIdentity& confirmed)
{
    HoldAttempt attempt;
    attempt.hold = NativeSystem::holdFolder (folder, confirmed, attempt.problem);
    return attempt;
}

juce::Result SystemFileSystem::createDirectory (const juce::File& folder)
{
    // One made meanwhile by someone else counts only if it is a folder.
    return createMissingLevels (folder, [] (const juce::File& f)
    {
        return NativeSystem::createNewDirectory (f) || (f.isDirectory() && ! f.isSymbolicLink());
    });
}

juce::Result SystemFileSystem::createNewDirectory (const juce::File& folder)
{
    if (! fitsPathLimit (folder))
        return tooLong (folder);

    // With the private access list: until the item takes its place, nobody else can add to it.
    if (NativeSystem::createPrivateDirectory (folder))
        return juce::Result::ok();

    return juce::Result::fail (folder.exists() || folder.isSymbolicLink() ? "Something is there already"
                                                                          : "The folder could not be created");
}

juce::Result SystemFileSystem::createPrivateDirectory (const juce::File& folder)
{
    return createMissingLevels (folder, [] (const juce::File& f) { return NativeSystem::createPrivateDirectory (f); });
}

bool SystemFileSystem::writeFile (const juce::File& file, const void* data, size_t size)
{
    return fitsPathLimit (file) && NativeSystem::writeNewFile (file, data, size);
}

bool SystemFileSystem::move (const juce::File& from, const juce::File& to, const juce::File& within)
{
    return fitsPathLimit (to) && NativeSystem::moveReplacing (within, from, to);
}

bool SystemFileSystem::exchange (const juce::File& a, const juce::File& b)
{
    return NativeSystem::exchange (a, b);
}

bool SystemFileSystem::deleteFile (const juce::File& file, const juce::File& within)
{
    return NativeSystem::deleteEntry (within, file, false);
}

bool SystemFileSystem::deleteRecursively (const juce::File& folder, const juce::File& within)
{
    return NativeSystem::deleteEntry (within, folder, true);
}

bool SystemFileSystem::setReadOnly (const juce::File& file, bool shouldBeReadOnly, const juce::File& within)
{
    return NativeSystem::setReadOnly (within, file, shouldBeReadOnly);
}

bool SystemFileSystem::createSymbolicLink (const juce::File& link, const juce::String& target, bool targetIsFolder)
{
    return fitsPathLimit (link) && NativeSystem::createSymbolicLink (link, target, targetIsFolder);
}

bool SystemFileSystem::writeFile (const juce::File& file, const ChunkSource& source)
{
    return fitsPathLimit (file) && NativeSystem::writeNewFile (file, source, writeChunkSize, false);
}

bool SystemFileSystem::flushFiles (const juce::Array<juce::File>& files)
{
    return NativeSystem::flushFiles (files);
}

bool SystemFileSystem::flushFolder (const juce::File& folder)
{
    return NativeSystem::flushFolder (folder);
}

bool SystemFileSystem::flushVolume (const juce::File& folder)
{
    return NativeSystem::flushVolume (folder);
}
