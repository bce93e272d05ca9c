#pragma once

#include "platform/Platform.h"
#include <map>

#if JUCE_LINUX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

/** What a power cut leaves of everything below a root: only what was flushed, in whatever order
    the rest would have reached the disk. A file's content survives once the file was flushed (a
    write that flushes counts); a folder's entries are those it held when it was last flushed;
    everything counts as flushed when the volume is. A file whose name survives but whose content
    was never flushed comes back empty, as after a crash with delayed allocation.

    Entries keep their identities, as on a real disk, where a cut loses names and content, never
    what an entry is: a delete moves the entry into a hidden folder below the root until the cut
    (FaultyFileSystem::durable), and the cut moves each entry that was flushed under a name back to
    that name. So the next run finds what it recorded in its journal, identities included.

    Linux only: names and identities as the disk keeps them there. */
class DurableTree
{
public:
    explicit DurableTree (const juce::File& rootFolder) : root (rootFolder)
    {
        graveyard.createDirectory();
        everythingFlushed();
    }

    /** Where a deleted entry waits for the cut. */
    juce::File graveyardEntry()                     { return graveyard.getChildFile (juce::String (++buried)); }

    void filesFlushed (const juce::Array<juce::File>& files)
    {
        for (const auto& f : files)
            if (f.existsAsFile() && ! f.isSymbolicLink())
                f.loadFileAsData (data[keyOf (f)]);
    }

    void folderFlushed (const juce::File& folder)
    {
        if (folder.isDirectory() && ! folder.isSymbolicLink() && folder.isAChildOf (root.getParentDirectory()))
            entries[keyOf (folder)] = childrenOf (folder);
    }

    void everythingFlushed()
    {
        entries.clear();
        data.clear();
        snapshot (root);
    }

    /** The power cut: the tree below the root becomes what was on the disk. */
    void cut()
    {
        // Every entry, the deleted ones included, moved flat into limbo under its identity: the
        // deepest first, so that each folder arrives empty.
        const auto limbo = root.getChildFile (".limbo");
        limbo.createDirectory();
        juce::Array<juce::File> all;
        collect (root, all);
        collect (graveyard, all);

        for (int i = all.size(); --i >= 0;)
        {
            const auto key = keyOf (all[i]);
            auto to = limbo.getChildFile (key);

            for (int n = 2; to.exists() || to.isSymbolicLink(); ++n)
                to = limbo.getChildFile (key + "~" + juce::String (n));

            ::rename (all[i].getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
        }

        place (root, keyOf (root), limbo);

        removeTree (limbo);
        removeTree (graveyard);
        graveyard.createDirectory();
        everythingFlushed();
    }

private:
    struct Entry
    {
        juce::String kind;          // "file", "folder" or "link"
        juce::String key;           // the identity
        juce::String linkTarget;
    };

    static juce::String keyOf (const juce::File& f)
    {
        const auto id = NativeSystem::identityOf (f);
        return juce::String::toHexString ((juce::int64) id.volume) + "." + juce::String::toHexString ((juce::int64) id.file)
             + "." + juce::String::toHexString ((juce::int64) id.made);
    }

    bool isOwn (const juce::File& f) const
    {
        return f == graveyard || f == root.getChildFile (".limbo");
    }

    std::map<juce::String, Entry> childrenOf (const juce::File& folder) const
    {
        std::map<juce::String, Entry> children;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            if (isOwn (f))
                continue;

            Entry e;
            e.kind = f.isSymbolicLink() ? "link" : f.isDirectory() ? "folder" : "file";
            e.key = keyOf (f);

            if (f.isSymbolicLink())
                e.linkTarget = f.getNativeLinkedTarget();

            children[f.getFileName()] = e;
        }

        return children;
    }

    void snapshot (const juce::File& folder)
    {
        entries[keyOf (folder)] = childrenOf (folder);

        for (const auto& [name, e] : entries[keyOf (folder)])
        {
            const auto f = folder.getChildFile (name);

            if (e.kind == "folder")
                snapshot (f);
            else if (e.kind == "file")
                f.loadFileAsData (data[e.key]);
        }
    }

    void collect (const juce::File& folder, juce::Array<juce::File>& all) const
    {
        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*", juce::File::FollowSymlinks::no))
        {
            if (isOwn (f))
                continue;

            all.add (f);

            if (f.isDirectory() && ! f.isSymbolicLink())
                collect (f, all);
        }
    }

    /** Puts the entries folder held when it was last flushed back under their names. */
    void place (const juce::File& folder, const juce::String& folderKey, const juce::File& limbo)
    {
        const auto found = entries.find (folderKey);

        if (found == entries.end())
            return;                 // a folder made since, never flushed: empty

        for (const auto& [name, e] : found->second)
        {
            const auto to = folder.getChildFile (name);
            const auto from = limbo.getChildFile (e.key);

            if (from.exists() || from.isSymbolicLink())
                ::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8());
            else if (e.kind == "folder")
                to.createDirectory();
            else if (e.kind == "link")
                ::symlink (e.linkTarget.toRawUTF8(), to.getFullPathName().toRawUTF8());

            if (e.kind == "folder")
                place (to, e.key, limbo);
            else if (e.kind == "file")
                restoreContent (to, e.key);
        }
    }

    /** The content last flushed, written back into the same file (its identity kept); empty when
        it never was. */
    void restoreContent (const juce::File& f, const juce::String& key) const
    {
        const auto flushed = data.find (key);
        juce::MemoryBlock now;
        f.loadFileAsData (now);

        if (f.existsAsFile() && flushed != data.end() && flushed->second == now)
            return;

        struct stat info {};
        const bool had = ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0;
        const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);

        if (fd < 0)
            return;

        if (flushed != data.end() && flushed->second.getSize() > 0)
            [[maybe_unused]] const auto written = ::write (fd, flushed->second.getData(), flushed->second.getSize());

        ::close (fd);

        if (had)
            ::chmod (f.getFullPathName().toRawUTF8(), info.st_mode & 07777);
    }

    static void removeTree (const juce::File& f)
    {
        for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
            if (! child.isSymbolicLink())
                child.setReadOnly (false);

        f.deleteRecursively (false);
    }

    juce::File root;
    juce::File graveyard { root.getChildFile (".graveyard") };
    int buried = 0;
    std::map<juce::String, std::map<juce::String, Entry>> entries;     // by a folder's identity
    std::map<juce::String, juce::MemoryBlock> data;                     // by a file's identity
};
#endif
