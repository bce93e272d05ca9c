/*
 * Collects archive entries in memory, writes them as a ZIP with libzip, zips a product folder by
 * way of that list, and generates the assembler source that embeds a finished ZIP in pieces.
 * Adding an entry touches no archive: writeTo creates the file, replays the entries in order, and
 * libzip reads their data as the archive closes. The entries and the archives they are copied from
 * must therefore stay alive until that close is over. zipProductFolder loads every file it packs
 * into the builder before writing, so its memory use grows with the product.
 */
#include "ZipBuilder.h"

#include <map>
#include <zip.h>

namespace
{
    // 2020-01-01 00:00:00 UTC: a fixed time keeps the archive byte-for-byte reproducible.
    constexpr time_t fixedEntryTime = 1577836800;

    // Octal Unix modes: the leading digits give the type (regular file, folder, link), the last
    // three the permissions.
    constexpr zip_uint32_t unixFileMode   = 0100644;
    constexpr zip_uint32_t unixFolderMode = 0040755;
    constexpr zip_uint32_t unixLinkMode   = 0120777;
}

ZipBuilder::ZipBuilder() = default;
ZipBuilder::~ZipBuilder() = default;

void ZipBuilder::addFolder (const juce::String& name)
{
    entries.add ({ name.endsWithChar ('/') ? name : name + "/", {}, Entry::Kind::folder, Compression::store });
}

void ZipBuilder::addFile (const juce::String& name, const juce::MemoryBlock& data, Compression compression)
{
    entries.add ({ name, data, Entry::Kind::file, compression });
}

void ZipBuilder::addFile (const juce::String& name, const juce::String& text, Compression compression)
{
    // getNumBytesAsUTF8 leaves out the terminating null, so the entry holds the text alone.
    addFile (name, juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()), compression);
}

void ZipBuilder::addSymbolicLink (const juce::String& name, const juce::String& target)
{
    entries.add ({ name, juce::MemoryBlock (target.toRawUTF8(), target.getNumBytesAsUTF8()),
                   Entry::Kind::link, Compression::store });
}

void ZipBuilder::addEntryCopiedFrom (const juce::String& name, const juce::File& source, juce::int64 index,
                                     bool isLink, Compression compression)
{
    // The data block stays empty: a sourceIndex of 0 or more makes writeTo fetch the data from
    // source, which is opened only then. Source must still be there unchanged at that time, and
    // must not be the file being written, as writeTo deletes that first.
    entries.add ({ name, {}, isLink ? Entry::Kind::link : Entry::Kind::file, compression, source, index });
}

namespace
{
    /** The archives that entries are copied from, each opened once and kept open until the
        archive being written is closed: libzip reads them only then. */
    class SourceArchives
    {
    public:
        // Runs as writeTo returns, after the new archive was closed or discarded. Discarding
        // closes an archive without writing to it.
        ~SourceArchives()
        {
            for (auto& source : open)
                zip_discard (source.second);
        }

        // Returns null if the archive cannot be opened, and writeTo then gives up at that entry.
        // The map keeps ownership of the handle, so callers must not close it.
        zip_t* get (const juce::File& file)
        {
            const auto path = file.getFullPathName();

            if (const auto found = open.find (path); found != open.end())
                return found->second;

            int errorCode = 0;
            auto* archive = zip_open (path.toRawUTF8(), ZIP_RDONLY, &errorCode);

            if (archive != nullptr)
                open[path] = archive;

            return archive;
        }

    private:
        std::map<juce::String, zip_t*> open;
    };
}

bool ZipBuilder::writeTo (const juce::File& zipFile, juce::String& error,
                          std::function<void (double)> progress) const
{
    // Removing the earlier archive first means a failed run does not leave it behind as if it were
    // new. Should the deletion fail, ZIP_TRUNCATE still makes libzip start from an empty archive.
    zipFile.deleteFile();

    int errorCode = 0;
    auto* archive = zip_open (zipFile.getFullPathName().toRawUTF8(), ZIP_CREATE | ZIP_TRUNCATE, &errorCode);

    if (archive == nullptr)
    {
        // There is no archive to ask for a message yet, so the code goes into a zip_error_t. It
        // owns the text, which is copied into error before zip_error_fini frees it.
        zip_error_t ze;
        zip_error_init_with_code (&ze, errorCode);
        error = "cannot create " + zipFile.getFullPathName() + ": " + zip_error_strerror (&ze);
        zip_error_fini (&ze);
        return false;
    }

    SourceArchives sources;

    // The message is read before zip_discard frees the archive it belongs to. Discarding drops all
    // entries added so far without writing them.
    auto fail = [&] (const juce::String& what)
    {
        error = what + ": " + zip_strerror (archive);
        zip_discard (archive);
        return false;
    };

    // e must stay a reference: libzip gets a pointer to its data, and a copy would be gone before
    // zip_close reads it.
    for (auto& e : entries)
    {
        zip_int64_t index;

        if (e.kind == Entry::Kind::folder)
        {
            index = zip_dir_add (archive, e.name.toRawUTF8(), ZIP_FL_ENC_UTF_8);
        }
        else
        {
            // libzip reads the data when the archive is closed; the entries outlive that. A whole
            // entry of another archive comes as it is compressed there (start 0, length -1).
            auto* sourceArchive = e.sourceIndex >= 0 ? sources.get (e.source) : nullptr;
            // The final 0 of zip_source_buffer leaves the memory owned by the entry. A source
            // archive that did not open gives null, which ends the write below.
            auto* source = e.sourceIndex < 0 ? zip_source_buffer (archive, e.data.getData(), e.data.getSize(), 0)
                         : sourceArchive != nullptr ? zip_source_zip (archive, sourceArchive, (zip_uint64_t) e.sourceIndex, 0, 0, -1)
                                                    : nullptr;

            if (source == nullptr)
                return fail ("cannot add " + e.name);

            // With ZIP_FL_OVERWRITE a second file of the same name replaces the first, whereas
            // zip_dir_add reports a repeated folder as an error.
            index = zip_file_add (archive, e.name.toRawUTF8(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);

            if (index < 0)
            {
                // libzip takes over the source only when the call succeeds; after a failure it is
                // still ours to free.
                zip_source_free (source);
                return fail ("cannot add " + e.name);
            }
        }

        // Only a folder can fail here, as a file's failure has returned above.
        if (index < 0)
            return fail ("cannot add " + e.name);

        const auto mode = e.kind == Entry::Kind::folder ? unixFolderMode
                        : e.kind == Entry::Kind::link   ? unixLinkMode
                                                        : unixFileMode;

        // Deflating nothing would only add bytes, so empty files are stored. For a copied entry
        // e.data is empty whatever its real size, hence the test of sourceIndex before it.
        const bool store = e.kind != Entry::Kind::file || e.compression == Compression::store
                           || (e.sourceIndex < 0 && e.data.getSize() == 0);

        // ZIP keeps the Unix mode in the upper 16 bits of the external attributes: 0100644 is
        // 0x81A4 and becomes 0x81A40000. Level 9 matters only for deflate.
        if (zip_set_file_compression (archive, (zip_uint64_t) index, store ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9) != 0
            || zip_file_set_mtime (archive, (zip_uint64_t) index, fixedEntryTime, 0) != 0
            || zip_file_set_external_attributes (archive, (zip_uint64_t) index, 0, ZIP_OPSYS_UNIX, mode << 16) != 0)
            return fail ("cannot set the attributes of " + e.name);
    }

    // libzip compresses while it closes the archive: that is where a large product takes its time.
    if (progress != nullptr)
        zip_register_progress_callback_with_state (archive, 0.001,
                                                   [] (zip_t*, double done, void* state)
                                                   {
                                                       (*static_cast<std::function<void (double)>*> (state)) (done);
                                                   },
                                                   nullptr, &progress);

    // A failed zip_close leaves the archive open, so fail can still read its error and has to
    // discard it. The callback holds the address of progress, which is valid because the close
    // happens before this function returns.
    if (zip_close (archive) != 0)
        return fail ("cannot write " + zipFile.getFullPathName());

    return true;
}

juce::MemoryBlock ZipBuilder::toMemory() const
{
    juce::TemporaryFile temp (".zip");
    juce::String error;
    juce::MemoryBlock result;

    // A failed write gives an empty block; the message in error goes no further.
    if (writeTo (temp.getFile(), error))
        temp.getFile().loadFileAsData (result);
    else
        jassertfalse;

    return result;
}

//==============================================================================
namespace
{
    // Of the whole work, reading the files takes this share; compressing them the rest.
    constexpr double readingShare = 0.1;

    // Walks a folder tree depth first and fills zip. One object serves the whole recursion, so
    // bytesDone adds up over all folders and is measured against the fixed totalBytes.
    struct FolderZipper
    {
        ZipBuilder& zip;
        juce::String& error;
        juce::int64 totalBytes = 0, bytesDone = 0;
        std::function<void (double)> progress;

        static juce::Array<juce::File> sortedChildren (const juce::File& folder)
        {
            auto children = folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles,
                                                   false, "*", juce::File::FollowSymlinks::no);

            // The order in which a file system lists its files can differ between machines.
            // Comparing UTF-8 bytes gives the same order everywhere: "B.txt" (0x42) comes before
            // "a.txt" (0x61).
            std::sort (children.begin(), children.end(), [] (const juce::File& a, const juce::File& b)
            {
                return std::strcmp (a.getFileName().toRawUTF8(), b.getFileName().toRawUTF8()) < 0;
            });

            return children;
        }

        // prefix is empty or ends in "/": a top folder "Presets" is added under that name, its
        // file as "Presets/a.txt". The first unreadable file stops the walk at every level, with
        // error set.
        bool add (const juce::File& folder, const juce::String& prefix)
        {
            for (auto& child : sortedChildren (folder))
            {
                const auto name = prefix + child.getFileName();

                // Links come first, as isDirectory also holds for a link to a folder: following it
                // would pack the target's contents, and a link to a parent could lead in circles.
                if (child.isSymbolicLink())
                {
                    zip.addSymbolicLink (name, child.getNativeLinkedTarget());
                }
                else if (child.isDirectory())
                {
                    zip.addFolder (name);

                    if (! add (child, name + "/"))
                        return false;
                }
                else
                {
                    juce::MemoryBlock data;

                    if (! child.loadFileAsData (data))
                    {
                        error = "cannot read " + child.getFullPathName();
                        return false;
                    }

                    bytesDone += (juce::int64) data.getSize();
                    zip.addFile (name, data);

                    // A product of empty files has a total of 0, which must not be divided by.
                    // With half the bytes read this reports 0.05.
                    if (progress != nullptr && totalBytes > 0)
                        progress (readingShare * (double) bytesDone / (double) totalBytes);
                }
            }

            return true;
        }
    };

    // Counted before the walk, as add needs the total from its first file on. It only scales the
    // progress and has no effect on the archive.
    juce::int64 totalFileBytes (const juce::File& folder)
    {
        juce::int64 total = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            total += entry.getFileSize();

        return total;
    }
}

bool zipProductFolder (const juce::File& folder, const juce::File& zipFile, juce::String& error,
                       std::function<void (double)> progress)
{
    ZipBuilder zip;
    FolderZipper zipper { zip, error, totalFileBytes (folder), 0, progress };

    // The empty prefix makes all names relative to folder, which gets no entry itself.
    if (! zipper.add (folder, {}))
        return false;

    std::function<void (double)> compressing;

    // Maps libzip's 0..1 onto the share left after reading: 0.5 becomes 0.1 + 0.9 * 0.5 = 0.55.
    // Without progress the function stays empty, so writeTo registers no callback.
    if (progress != nullptr)
        compressing = [progress] (double done) { progress (readingShare + (1.0 - readingShare) * done); };

    return zip.writeTo (zipFile, error, compressing);
}

juce::Array<juce::Range<juce::int64>> splitIntoPieces (juce::int64 totalSize, juce::int64 pieceSize)
{
    juce::Array<juce::Range<juce::int64>> pieces;

    // The ranges adjoin and exclude their end: 10 bytes in pieces of 4 give 0-4, 4-8 and 8-10, and
    // 0 bytes give none. pieceSize must be above zero, as start advances by it.
    for (juce::int64 start = 0; start < totalSize; start += pieceSize)
        pieces.add ({ start, juce::jmin (totalSize, start + pieceSize) });

    return pieces;
}

bool writePayloadAssembly (const juce::File& zipFile, const juce::File& assemblyFile,
                           size_t pieceSize, juce::String& error)
{
    if (! zipFile.existsAsFile())
    {
        error = "no such archive: " + zipFile.getFullPathName();
        return false;
    }

    // Offsets and lengths are written out as numbers while .incbin reads the file at assembly, so
    // the archive must not change in between.
    const auto pieces = splitIntoPieces (zipFile.getSize(), (juce::int64) pieceSize);
    // Backslashes are doubled first; the other way round, those put before quotes would be doubled
    // too.
    const auto path = zipFile.getFullPathName().replace ("\\", "\\\\").replace ("\"", "\\\"");

    juce::String s;
    s << "/* Generated by pluginsetup-pack: the payload ZIP as pieces of " << (juce::int64) pieceSize << " bytes. */\n"
      << "#include \"EmbedAsm.h\"\n\n";

    // A section per piece, named in the pieces' order; only the first is aligned, so that no
    // padding comes between them.
    for (int i = 0; i < pieces.size(); ++i)
        s << "PLUGINSETUP_PIECE_SECTION(pluginsetup_payload_" << juce::String (i).paddedLeft ('0', 6) << ")\n"
          << (i == 0 ? ".balign 16\n" : "")
          << ".Lpiece" << i << ":\n    .incbin \"" << path << "\", " << pieces[i].getStart() << ", "
          << pieces[i].getLength() << "\n";

    s << "\nPLUGINSETUP_RELOCATED_READONLY_SECTION\n.balign 8\n"
      << ".globl PLUGINSETUP_SYMBOL(pluginSetupPayloadPieces)\n"
      << "PLUGINSETUP_SYMBOL(pluginSetupPayloadPieces):\n";

    // Pointer and length pairs in piece order; code reading the table must use the same layout and
    // take the number of pairs from the count below.
    for (int i = 0; i < pieces.size(); ++i)
        s << "    PLUGINSETUP_POINTER .Lpiece" << i << ", " << pieces[i].getLength() << "\n";

    // On ELF the empty .note.GNU-stack section states that this object needs no executable stack;
    // without it a linker may assume that it does.
    s << "\n.balign 4\n.globl PLUGINSETUP_SYMBOL(pluginSetupPayloadPieceCount)\n"
      << "PLUGINSETUP_SYMBOL(pluginSetupPayloadPieceCount):\n    .long " << pieces.size() << "\n\n"
      << "#if defined(__ELF__)\n.section .note.GNU-stack,\"\",@progbits\n#endif\n";

    // Leave the file alone when nothing changed, so the build does not reassemble needlessly.
    if (assemblyFile.existsAsFile() && assemblyFile.loadFileAsString() == s)
        return true;

    // The explicit "\n" keeps the file equal to s on Windows too, so that the comparison above can
    // match on the next run.
    if (! assemblyFile.getParentDirectory().createDirectory() || ! assemblyFile.replaceWithText (s, false, false, "\n"))
    {
        error = "cannot write " + assemblyFile.getFullPathName();
        return false;
    }

    return true;
}
