#pragma once

#include "platform/FileSystem.h"
#include "support/DurableTree.h"

#if JUCE_LINUX
 #include <sys/stat.h>
#endif

/** Whether the read-only attribute is set on file (the permission bits on Linux: root ignores them
    when it writes, so asking for write access would always say yes). */
inline bool isMarkedReadOnly (const juce::File& file)
{
   #if JUCE_LINUX
    struct stat info;

    if (::stat (file.getFullPathName().toRawUTF8(), &info) != 0)
        return false;

    return (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
   #else
    return ! file.hasWriteAccess();
   #endif
}

/** Thrown by FaultyFileSystem right after the change it was told to die at: the pass is
    abandoned there with no clean-up, as a killed process would leave it. */
struct DiedMidway {};

/** The machine's file system, with a fault made to order: every change is counted, and the one
    whose number is failAt (from 1), or alsoFailAt, fails without touching the disk; the one
    whose number is dieAfter is made and then the pass dies. Where the system could swap two
    entries in one step, canExchange set to false makes the engine take the way it takes on
    Windows, where it cannot. Installed for its lifetime. */
class FaultyFileSystem : public SystemFileSystem
{
public:
    using FileSystem::move, FileSystem::deleteFile, FileSystem::deleteRecursively, FileSystem::setReadOnly;

    int failAt = 0;             // 0: nothing fails
    int alsoFailAt = 0;         // a second fault in the same pass
    int dieAfter = 0;           // 0: the pass runs to its end
    std::function<bool (const juce::String& what)> failIf;     // also fails every change this picks
    bool canExchange = true;
    bool readOnlyBlocks = false;    // as on Windows: nothing read-only is deleted or replaced, in a tree neither

    /** Files a running host has loaded, by identity, as Windows treats a loaded DLL: renamed
        freely (the rename keeps it loaded), never deleted nor replaced, nor a tree holding one;
        a folder holding one is not renamed either. */
    std::vector<EntryIdentity> loaded;
    int changes = 0;
    int exchanges = 0;          // swaps in one step that happened
    juce::StringArray failed;   // what failed, for the messages
    juce::StringPairArray linkKinds;    // each link made, by name: "folder" or "file"

    /** Called with what each change is about to do, just before the disk is touched: where a
        test plays someone else who swaps something at the worst moment. */
    std::function<void (const juce::String& what)> beforeChange;

    /** Someone else, a standard user, acting just before the change numbered actBefore (from 1)
        touches the disk: where a test sweeps a swap over every moment of a pass. */
    int actBefore = 0;
    std::function<void()> actAsSomeoneElse;

    // Flushes change nothing that can be seen, so they are not counted among the changes; they
    // are kept in the journal with the changes made, where a test reads their order.
    juce::StringArray journal;          // "write <path>", "move <from> to <to>", "flush file <path>", ...
    juce::StringArray failingFlushes;   // the kinds of flush made to fail: "file", "folder", "volume"

   #if JUCE_LINUX
    /** Set, the disk keeps only what was flushed when the pass dies (DurableTree::cut): every
        flush is told to it, and a delete keeps the entry's identity until the cut. */
    DurableTree* durable = nullptr;
   #endif

    size_t largestPiece = 0;            // the most bytes any write was handed at once
    std::function<void (size_t bytes)> onPiece;     // each piece a write is handed, as it passes

    juce::Result createDirectory (const juce::File& f) override
    {
        if (f.isDirectory())
            return juce::Result::ok();      // not a change: juce::File::createDirectory does nothing either

        return change ("create " + f.getFullPathName(), [&] { return SystemFileSystem::createDirectory (f); },
                       juce::Result::fail ("made to fail"));
    }

    juce::Result createNewDirectory (const juce::File& f) override
    {
        return change ("create " + f.getFullPathName(), [&] { return SystemFileSystem::createNewDirectory (f); },
                       juce::Result::fail ("made to fail"));
    }

    juce::Result createPrivateDirectory (const juce::File& f) override
    {
        if (f.isDirectory())
            return juce::Result::ok();

        return change ("create " + f.getFullPathName(), [&] { return SystemFileSystem::createPrivateDirectory (f); },
                       juce::Result::fail ("made to fail"));
    }

    bool writeFile (const juce::File& f, const void* d, size_t s) override
    {
        return change ("write " + f.getFullPathName(), [&]
        {
            notePiece (s);
            const bool written = SystemFileSystem::writeFile (f, d, s);

            if (written)
                flushed ("file", { f });    // a whole write flushes its file

            return written;
        });
    }

    bool writeFile (const juce::File& f, const ChunkSource& source) override
    {
        return change ("write " + f.getFullPathName(), [&]
        {
            return SystemFileSystem::writeFile (f, [&] (void* dest, int maxBytes)
            {
                const auto n = source (dest, maxBytes);
                notePiece ((size_t) juce::jmax (0, n));
                return n;
            });
        });
    }

    bool flushFiles (const juce::Array<juce::File>& files) override
    {
        for (const auto& f : files)
            journal.add ("flush file " + f.getFullPathName());

        return ! failingFlushes.contains ("file") && SystemFileSystem::flushFiles (files) && flushed ("file", files);
    }

    bool flushFolder (const juce::File& folder) override
    {
        journal.add ("flush folder " + folder.getFullPathName());
        return ! failingFlushes.contains ("folder") && SystemFileSystem::flushFolder (folder) && flushed ("folder", { folder });
    }

    bool flushVolume (const juce::File& folder) override
    {
        journal.add ("flush volume " + folder.getFullPathName());
        return ! failingFlushes.contains ("volume") && SystemFileSystem::flushVolume (folder) && flushed ("volume", { folder });
    }

    bool move (const juce::File& a, const juce::File& b, const juce::File& within) override
    {
        return ! (readOnlyBlocks && isMarkedReadOnly (b)) && ! isLoaded (b) && ! holdsLoaded (a)
            && change ("move " + a.getFullPathName(), [&] { return SystemFileSystem::move (a, b, within); },
                       false, " to " + b.getFullPathName());
    }

    bool deleteFile (const juce::File& f, const juce::File& within) override
    {
        return ! (readOnlyBlocks && isMarkedReadOnly (f)) && ! isLoaded (f)
            && change ("delete " + f.getFullPathName(), [&] { return isDurable() ? bury (f, false)
                                                                                : SystemFileSystem::deleteFile (f, within); });
    }

    bool deleteRecursively (const juce::File& f, const juce::File& within) override
    {
        return change ("delete tree " + f.getFullPathName(),
                       [&] { return isDurable() ? bury (f, true)
                                                : readOnlyBlocks || ! loaded.empty() ? deleteTreeAsWindowsDoes (f, within)
                                                                 : SystemFileSystem::deleteRecursively (f, within); });
    }

    bool setReadOnly (const juce::File& f, bool r, const juce::File& within) override
    {
        return change ("attribute " + f.getFullPathName(), [&] { return SystemFileSystem::setReadOnly (f, r, within); });
    }

    bool createSymbolicLink (const juce::File& l, const juce::String& t, bool folder) override
    {
        linkKinds.set (l.getFileName(), folder ? "folder" : "file");
        return change ("link " + l.getFullPathName(), [&] { return SystemFileSystem::createSymbolicLink (l, t, folder); });
    }

    bool exchange (const juce::File& a, const juce::File& b) override
    {
        if (! canExchange || isLoaded (a) || isLoaded (b) || holdsLoaded (a) || holdsLoaded (b))
            return false;

        const bool swapped = change ("exchange " + a.getFullPathName(), [&] { return SystemFileSystem::exchange (a, b); },
                                     false, " with " + b.getFullPathName());
        exchanges += swapped ? 1 : 0;
        return swapped;
    }

private:
    template <typename Op, typename Result = bool>
    Result change (const juce::String& what, Op&& op, Result failure = false, const juce::String& detail = {})
    {
        if (fails (what))
            return failure;

        // Its own number: a change can make others while it runs (a write whose first piece
        // records the file in the journal), and dying after it means after all of them.
        const int number = changes;

        if (changes == actBefore && actAsSomeoneElse != nullptr)
            actAsSomeoneElse();

        if (beforeChange != nullptr)
            beforeChange (what);

        journal.add (what + detail);

        auto result = op();

        if (number == dieAfter)
            throw DiedMidway();

        return result;
    }

    /** Windows deletes what it can of a tree and keeps each read-only entry (with readOnlyBlocks)
        and loaded file, and every folder that still holds something; false when anything was
        kept. A link is an entry, never entered. */
    bool deleteTreeAsWindowsDoes (const juce::File& f, const juce::File& within)
    {
        bool whole = true;
        const auto base = within == juce::File() ? f.getParentDirectory() : within;

        if (f.isDirectory() && ! f.isSymbolicLink())
            for (const auto& child : f.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                       juce::File::FollowSymlinks::no))
                whole = deleteTreeAsWindowsDoes (child, base) && whole;

        return whole && ! (readOnlyBlocks && isMarkedReadOnly (f)) && ! isLoaded (f) && SystemFileSystem::deleteFile (f, base);
    }

    bool holdsLoaded (const juce::File& folder) const
    {
        if (loaded.empty() || folder.isSymbolicLink() || ! folder.isDirectory())
            return false;

        for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                            juce::File::FollowSymlinks::no))
            if (isLoaded (e.getFile()))
                return true;

        return false;
    }

    bool isLoaded (const juce::File& f) const
    {
        if (loaded.empty() || f.isSymbolicLink() || ! f.existsAsFile())
            return false;

        const auto identity = NativeSystem::identityOf (f);
        return std::find (loaded.begin(), loaded.end(), identity) != loaded.end();
    }

    bool isDurable() const
    {
       #if JUCE_LINUX
        return durable != nullptr;
       #else
        return false;
       #endif
    }

    /** Tells the durable tree what a flush made durable; true, as the flush itself succeeded. */
    bool flushed ([[maybe_unused]] const juce::String& kind, [[maybe_unused]] const juce::Array<juce::File>& what)
    {
       #if JUCE_LINUX
        if (durable == nullptr)
            return true;

        if (kind == "file")         durable->filesFlushed (what);
        else if (kind == "folder")  durable->folderFlushed (what.getFirst());
        else                        durable->everythingFlushed();
       #endif
        return true;
    }

    /** A delete that keeps the entry's identity until the power cut: out of its folder, as a
        delete takes it, into the durable tree's hidden folder. */
    bool bury ([[maybe_unused]] const juce::File& f, [[maybe_unused]] bool tree)
    {
       #if JUCE_LINUX
        if (! f.exists() && ! f.isSymbolicLink())
            return true;

        if (! tree && f.isDirectory() && ! f.isSymbolicLink()
             && f.getNumberOfChildFiles (juce::File::findFilesAndDirectories) > 0)
            return false;

        return ::rename (f.getFullPathName().toRawUTF8(), durable->graveyardEntry().getFullPathName().toRawUTF8()) == 0;
       #else
        return false;
       #endif
    }

    void notePiece (size_t bytes)
    {
        largestPiece = std::max (largestPiece, bytes);

        if (onPiece != nullptr)
            onPiece (bytes);
    }

    bool fails (const juce::String& what)
    {
        ++changes;

        if (changes != failAt && changes != alsoFailAt && ! (failIf != nullptr && failIf (what)))
            return false;

        failed.add (what);
        return true;
    }

    FileSystem::ScopedOverride installed { *this };
};
