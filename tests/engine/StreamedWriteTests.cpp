// Writing what a pass installs: an entry far larger than one piece goes to the disk in pieces and
// is checked at its end, a damaged one leaves nothing behind, and what is written is made durable
// in an order a power cut cannot undo (files before their rename, the folder after it and before
// the old item goes, every volume before the pass ends).

#include "StagedUpdateSupport.h"
#include "engine/Staging.h"

#if defined (__GLIBC__)
 #include <malloc.h>
#endif

using namespace staged_update_test;

namespace
{
    constexpr size_t bigSize = 12 * 1024 * 1024;

    /** Noise that deflate shrinks by a quarter at most (so that it is deflated, not stored), the
        same in every run. */
    juce::MemoryBlock noise (size_t size)
    {
        juce::MemoryBlock data (size);
        juce::Random random (34);
        random.fillBitsRandomly (data.getData(), data.getSize());

        for (size_t i = 0; i < size; ++i)
            data[i] = (char) (data[i] & 0x3f);

        return data;
    }

    /** The library and the 64-bit plug-in, each with one entry of bigSize bytes. */
    ZipBuilder makeBigZip (const juce::MemoryBlock& big, ZipBuilder::Compression compression)
    {
        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room impulse response, version 2"));
        zip.addFile ("ContentLibrary/Big.oskel", big, compression);
        zip.addFolder ("VST 64bit");
        zip.addFile ("VST 64bit/Oskel.dll", big, compression);
        return zip;
    }

    /** Bytes of the heap in use now (glibc: the arenas and the blocks mapped on their own). */
    size_t heapInUse()
    {
       #if defined (__GLIBC__)
        const auto info = mallinfo2();
        return info.uordblks + info.hblkhd;
       #else
        return 0;
       #endif
    }

    struct StreamedWriteTest : public StagedUpdateTest
    {
        FaultyFileSystem fs;

        /** The library and the 64-bit plug-in, version 1 installed. */
        juce::Array<TargetWork> installedTargets()
        {
            const auto all = describeProductTargets (platform.root);
            const juce::Array<TargetWork> targets { all[0], all[2] };
            EXPECT_TRUE (install (v1, targets).completed);
            fs.journal.clear();
            fs.largestPiece = 0;
            dialogs.shown.clear();
            listener.outcomes.clear();
            log.clear();
            return targets;
        }
    };
}

//==============================================================================
TEST_F (StreamedWriteTest, EntryManyPiecesLongIsWrittenWithoutEverHoldingItWhole)
{
    for (const auto compression : { ZipBuilder::Compression::deflate, ZipBuilder::Compression::store })
    {
        SCOPED_TRACE (compression == ZipBuilder::Compression::store ? "stored" : "deflated");
        const auto big = noise (bigSize);
        const Version version (makeBigZip (big, compression).toMemory());
        const auto targets = installedTargets();

        // The pass holds up to its bound inflated ahead of the writes: far below the entry here,
        // so that holding the entry whole anywhere else shows.
        readAheadBound = FileSystem::writeChunkSize;

        // Sampled as every piece passes, against what was in use before the pass began (the
        // archive itself included).
        const auto before = heapInUse();
        size_t peak = before;
        fs.onPiece = [&] (size_t) { peak = std::max (peak, heapInUse()); };

        const auto result = install (version, targets);
        fs.onPiece = nullptr;

        EXPECT_TRUE (result.completed && result.notInstalled.isEmpty()) << dialogs.titles().joinIntoString (", ");
        EXPECT_EQ (fileData (targets[0].getInstallFile().getChildFile ("Big.oskel")), big);
        EXPECT_EQ (fileData (targets[1].getInstallFile()), big);

        EXPECT_GT (fs.largestPiece, (size_t) 0);
        EXPECT_LE (fs.largestPiece, (size_t) FileSystem::writeChunkSize) << "a write was handed more than one piece";

       #if defined (__GLIBC__)
        EXPECT_LT (peak - before, bigSize / 3) << "held in memory while it was written: " << (peak - before) << " bytes";
       #endif
    }
}

//==============================================================================
struct DamagedEndCase
{
    const char* name;
    ZipBuilder::Compression compression;
    int recordSizeChange;       // added to the size the central directory records; 0: the last byte is changed instead
};

inline void PrintTo (const DamagedEndCase& c, std::ostream* os)   { *os << c.name; }

TEST_F (StreamedWriteTest, EntryDamagedAtItsVeryEndLeavesNoFileAndTheOldItemWhole)
{
    const DamagedEndCase cases[] =
    {
        { "last byte changed",         ZipBuilder::Compression::store,   0 },
        { "recorded one byte longer",  ZipBuilder::Compression::deflate, 1 },
        { "recorded one byte shorter", ZipBuilder::Compression::deflate, -1 },
    };

    const auto big = noise (bigSize);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto bytes = makeBigZip (big, c.compression).toMemory();

        for (const auto* entry : { "ContentLibrary/Big.oskel", "VST 64bit/Oskel.dll" })
        {
            if (c.recordSizeChange != 0)
                bytes = withRecordField (bytes, entry, 24, (juce::uint32) ((juce::int64) bigSize + c.recordSizeChange));
            else
                static_cast<juce::uint8*> (bytes.getData())[findEntryData (bytes, entry) + (juce::int64) bigSize - 1] ^= 0x01;
        }

        const Version damaged (bytes);
        const auto targets = installedTargets();
        std::map<juce::String, juce::String> before;

        for (const auto& t : targets)
            for (const auto& [path, what] : snapshot (t.getInstallFile()))
                before[t.displayName + "/" + path] = what;

        dialogs.answer ({ 2 });     // "Ignore" at the plug-in's prompt
        const auto result = install (damaged, targets);

        EXPECT_TRUE (result.completed);
        EXPECT_EQ (result.notInstalled, (juce::StringArray { targets[0].displayName, targets[1].displayName }));
        EXPECT_EQ (dialogs.titles(), (juce::StringArray { "Error", "An error has occurred" }));

        std::map<juce::String, juce::String> after;

        for (const auto& t : targets)
        {
            expectNoStagingBeside (t.getInstallFile());

            for (const auto& [path, what] : snapshot (t.getInstallFile()))
                after[t.displayName + "/" + path] = what;
        }

        EXPECT_EQ (after, before);
        EXPECT_TRUE (fs.journal.joinIntoString ("\n").contains ("write ")) << "the damage was found as the entry was written";
    }
}

//==============================================================================
namespace
{
    /** A journal line's path after its kind ("write ", "flush folder ", ...), up to any " to ". */
    juce::String pathOf (const juce::String& line, const juce::String& kind)
    {
        return line.substring (kind.length()).upToFirstOccurrenceOf (" to ", false, false)
                                              .upToFirstOccurrenceOf (" with ", false, false);
    }

    bool isStagingPath (const juce::String& path)
    {
        return path.contains (juce::File::getSeparatorString() + Staging::namePrefix);
    }

    /** The index of the first line at or after from, before to, that equals line; -1 if none. */
    int find (const juce::StringArray& journal, const juce::String& line, int from, int to)
    {
        for (int i = juce::jmax (0, from); i < to; ++i)
            if (journal[i] == line)
                return i;

        return -1;
    }
}

TEST_F (StreamedWriteTest, UpdateFlushesFilesBeforeTheirRenameTheFolderBeforeTheOldItemGoesAndEveryVolumeBeforeItEnds)
{
    for (const bool canExchange : { true, false })
    {
        SCOPED_TRACE (canExchange ? "swapped in one step" : "old item set aside");
        fs.canExchange = canExchange;
        const auto targets = describeProductTargets (platform.root.getChildFile (canExchange ? "a" : "b"));
        ASSERT_TRUE (install (v1, targets).completed);
        fs.journal.clear();

        const auto result = install (v2, targets);
        ASSERT_TRUE (result.completed && result.notInstalled.isEmpty()) << dialogs.titles().joinIntoString (", ");
        const auto& journal = fs.journal;
        int renamesIntoPlace = 0, deletionsAfterThem = 0;

        for (int i = 0; i < journal.size(); ++i)
        {
            const auto& line = journal[i];
            const auto kind = line.startsWith ("move ") ? juce::String ("move ")
                            : line.startsWith ("exchange ") ? juce::String ("exchange ") : juce::String();

            if (kind.isEmpty())
                continue;

            const auto from = juce::File (pathOf (line, kind));
            const auto to = juce::File (line.fromFirstOccurrenceOf (kind == "move " ? " to " : " with ", false, false));

            // Renames inside a staging folder are not yet in the item's place.
            if (! isStagingPath (from.getFullPathName()) || isStagingPath (to.getFullPathName()))
                continue;

            ++renamesIntoPlace;
            SCOPED_TRACE (line);

            // Every file it brings into place was flushed before this rename.
            const auto item = to;
            juce::Array<juce::File> files;

            if (item.isDirectory())
                files = item.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
            else
                files.add (item);

            for (const auto& f : files)
            {
                if (isUserFile (f.getRelativePathFrom (item)))
                    continue;

                const auto staged = from.getChildFile (f.getRelativePathFrom (item));
                const auto flushedAs = item.isDirectory() ? staged : from;
                EXPECT_GE (find (journal, "flush file " + flushedAs.getFullPathName(), 0, i), 0)
                    << "not flushed before its rename: " << flushedAs.getFullPathName();
            }

            // Its folder is flushed after it, before anything in that folder is deleted.
            const auto folder = to.getParentDirectory().getFullPathName();
            const auto flushed = find (journal, "flush folder " + folder, i + 1, journal.size());
            EXPECT_GT (flushed, i) << "the folder is never flushed after the rename";

            for (int k = i + 1; k < journal.size(); ++k)
            {
                for (const auto& deletion : { juce::String ("delete tree "), juce::String ("delete ") })
                {
                    if (journal[k].startsWith (deletion)
                         && juce::File (pathOf (journal[k], deletion)).getParentDirectory().getFullPathName() == folder)
                    {
                        ++deletionsAfterThem;
                        EXPECT_TRUE (flushed > i && flushed < k) << "deleted before the folder was flushed: " << journal[k];
                        break;
                    }
                }
            }
        }

        EXPECT_GE (renamesIntoPlace, targets.size()) << "every item, and the library file by file";
        EXPECT_GT (deletionsAfterThem, 0) << "old items went after the swaps";

        // Every volume written to is flushed after the pass's last change.
        int lastChange = -1;

        for (int i = 0; i < journal.size(); ++i)
            if (! journal[i].startsWith ("flush "))
                lastChange = i;

        for (const auto& t : targets)
            EXPECT_GT (find (journal, "flush volume " + t.destinationFolder.getFullPathName(), lastChange + 1, journal.size()), lastChange)
                << t.displayName;
    }
}

//==============================================================================
struct FlushFailureCase
{
    const char* flush;                  // the kind of flush that fails
    bool newItemInPlace;                // true: the new version is in place, though not reported finished
    juce::StringArray boxes;
};

TEST_F (StreamedWriteTest, FlushThatFailsIsNeverReportedAsFinished)
{
    const FlushFailureCase cases[] =
    {
        { "file",   false, { "Error", "An error has occurred" } },
        { "folder", true,  {} },
        { "volume", true,  {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.flush);
        const auto targets = installedTargets();
        const auto oldLibrary = snapshot (targets[0].getInstallFile());
        fs.failingFlushes = { c.flush };
        dialogs.answer ({ 2 });     // "Ignore" at the plug-in's prompt
        const auto result = install (v2, targets);
        fs.failingFlushes.clear();

        EXPECT_TRUE (result.completed);
        EXPECT_EQ (result.notInstalled, (juce::StringArray { targets[0].displayName, targets[1].displayName }));
        EXPECT_EQ (dialogs.titles(), c.boxes);

        const auto plugin = fileData (targets[1].getInstallFile());
        EXPECT_EQ (plugin, entryData (c.newItemInPlace ? v2.archive : v1.archive, targets[1].archivePath));

        if (! c.newItemInPlace)
        {
            EXPECT_EQ (snapshot (targets[0].getInstallFile()), oldLibrary);
        }
        else if (juce::String (c.flush) == "folder")
        {
            // The library's old file the new version does not have waits for a flush that never came.
            EXPECT_TRUE (targets[0].getInstallFile().getChildFile ("Old.oskel_relocated").existsAsFile());
        }

        if (c.boxes.isEmpty())
        {
            EXPECT_TRUE (log.joinIntoString ("\n").contains ("Could not flush to the disk: "));
        }
    }
}
