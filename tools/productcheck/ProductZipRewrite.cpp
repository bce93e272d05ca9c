/*
 * Rebuilds a product archive in a fixed form: cleaned names, an entry for each folder on a path,
 * folder order, no macOS metadata. rewrite() searches the raw bytes for ZIP64 records, then opens
 * the archive with libzip and has a Rewriter collect its entries into a sorted map, which both
 * writing methods walk. It first copies the compressed data and compares the outcome with the
 * input; only if they differ, or cannot be equal, are the entries inflated and compressed again.
 * The steps share one Result, and an error recorded there keeps the later ones from writing.
 */
#include "ProductZipRewrite.h"
#include "productzip/ZipBuilder.h"

#include <map>
#include <zip.h>

namespace ProductZipRewrite
{

// Warnings do not count, and a Result without problems gives true, so halfway through rewrite()
// this means "no error so far".
bool Result::wasRewritten() const
{
    for (auto& p : problems)
        if (p.isError())
            return false;

    return true;
}

// "__MACOSX" counts at any depth, the other two only as the last component: "a/._b" is metadata,
// "._a/b" is not.
bool isMacMetadata (const juce::String& name)
{
    juce::StringArray components;
    components.addTokens (name, "/", {});
    components.removeEmptyStrings();

    if (components.contains ("__MACOSX"))
        return true;

    // With no components the index is -1, for which StringArray returns an empty string, so an
    // empty name is not metadata.
    const auto last = components[components.size() - 1];
    return last == ".DS_Store" || last.startsWith ("._");
}

namespace
{
    using Problem = ProductCheck::Problem;

    constexpr auto refused = "the archive cannot be rewritten safely: nothing was written";

    /** ZIP64 records: an end record of its own, the classic one's fields at their limits, or a
        ZIP64 extra field in a central directory record. The installer reads none of them. */
    bool hasZip64Records (const void* data, size_t dataSize)
    {
        // The two readers below check no bounds; each use must first make sure that its offset
        // lies within the data.
        const auto* bytes = static_cast<const juce::uint8*> (data);
        const auto size = (juce::int64) dataSize;
        const auto u16 = [bytes] (juce::int64 at) { return (juce::uint32) juce::ByteOrder::littleEndianShort (bytes + at); };
        const auto u32 = [bytes] (juce::int64 at) { return (juce::uint32) juce::ByteOrder::littleEndianInt (bytes + at); };

        // The end record has 22 bytes and may be followed by a comment of up to 65535, so it is
        // searched for backwards: with a comment of 10 bytes it starts at size - 32. Data shorter
        // than 22 bytes, or none at all, skips the loop.
        for (auto end = size - 22; end >= juce::jmax ((juce::int64) 0, size - 22 - 65535); --end)
        {
            if (u32 (end) != 0x06054b50)
                continue;

            // The ZIP64 locator, 20 bytes long, stands directly before the end record. The other
            // three fields are the entry count, the directory's size and its offset; at their
            // limits they refer the reader to the ZIP64 record.
            if ((end >= 20 && u32 (end - 20) == 0x07064b50)
                || u16 (end + 10) == 0xffff || u32 (end + 12) == 0xffffffff || u32 (end + 16) == 0xffffffff)
                return true;

            auto record = (juce::int64) u32 (end + 16);

            // The size test must come before the signature is read, since the offset comes from
            // the file and may point past its end.
            for (juce::uint32 i = 0; i < u16 (end + 10) && record + 46 <= size && u32 (record) == 0x02014b50; ++i)
            {
                // Name, extra field and comment follow the 46 fixed bytes. A record at 1000 with a
                // 10-byte name and 28 bytes of extra data has these at 1056 to 1084, and without a
                // comment the next record starts at 1084.
                const auto extra = record + 46 + u16 (record + 28);
                const auto extraEnd = juce::jmin (size, extra + u16 (record + 30));

                // Each extra field is a two-byte id and a two-byte length, then that many bytes;
                // id 1 is ZIP64.
                for (auto field = extra; field + 4 <= extraEnd; field += 4 + u16 (field + 2))
                    if (u16 (field) == 0x0001)
                        return true;

                record = extraEnd + u16 (record + 32);
            }

            return false;
        }

        return false;
    }

    // A file that cannot be opened or read counts as different, which makes rewrite() take the
    // full way.
    bool haveSameBytes (const juce::File& a, const juce::File& b)
    {
        juce::FileInputStream inA (a), inB (b);

        if (! inA.openedOk() || ! inB.openedOk() || inA.getTotalLength() != inB.getTotalLength())
            return false;

        constexpr int blockSize = 1 << 20;
        juce::HeapBlock<char> blockA (blockSize), blockB (blockSize);

        for (;;)
        {
            const auto n = inA.read (blockA, blockSize);

            if (n != inB.read (blockB, blockSize) || n < 0)
                return false;

            // Both streams ended together with no difference found; two empty files get here at
            // once.
            if (n == 0)
                return true;

            if (std::memcmp (blockA, blockB, (size_t) n) != 0)
                return false;
        }
    }

    /** One entry of the rewritten archive. */
    struct Item
    {
        enum class Kind { folder, file, link } kind;
        zip_int64_t index = -1;     // in the original archive; -1 for a folder it lacked
        // The map's key is the cleaned name, so messages take the name the archive really has from
        // here.
        juce::String originalName;
    };

    /** Orders names component by component, each by its UTF-8 bytes, as a folder is zipped:
        a folder's contents directly after it. */
    struct FolderOrder
    {
        // Comparing whole strings would put "a-b" between "a" and "a/b", because '-' sorts before
        // '/'. By components the order is "a", "a/b", "a-b". Names that differ only in case stay
        // distinct keys.
        bool operator() (const juce::String& a, const juce::String& b) const
        {
            juce::StringArray ca, cb;
            ca.addTokens (a, "/", {});
            cb.addTokens (b, "/", {});

            for (int i = 0; i < juce::jmin (ca.size(), cb.size()); ++i)
                if (const auto c = std::strcmp (ca[i].toRawUTF8(), cb[i].toRawUTF8()); c != 0)
                    return c < 0;

            // When all shared components are equal the shorter name goes first, so a folder
            // precedes its contents.
            return ca.size() < cb.size();
        }
    };

    class Rewriter
    {
    public:
        // Borrows both: rewrite() closes the archive, and problems recorded here are seen there
        // through the same Result.
        Rewriter (zip_t* z, Result& r) : archive (z), result (r) {}

        void collect()
        {
            const auto count = zip_get_num_entries (archive, 0);

            for (zip_int64_t i = 0; i < count; ++i)
            {
                zip_stat_t st;
                zip_stat_init (&st);

                // The name as the format defines it, and as the installer and the check read it:
                // UTF-8 when flagged, code page 437 otherwise.
                if (zip_stat_index (archive, (zip_uint64_t) i, ZIP_FL_ENC_STRICT, &st) != 0 || st.name == nullptr)
                {
                    // Without a name the entry is given by its position, counted from 1. The loop
                    // goes on, so one run reports all the entries at fault.
                    refuse ("entry " + juce::String (i + 1), "cannot be read: " + juce::String (zip_strerror (archive)));
                    continue;
                }

                add (i, juce::String::fromUTF8 (st.name), st.encryption_method != ZIP_EM_NONE);
            }

            // Has to wait until every entry is known: an archive may list "a/" after "a/x", and
            // the folder would otherwise be counted as added.
            addMissingFolders();
        }

        /** The rewritten archive with every entry's data copied from the original as it is
            compressed there, inflating nothing; false if it cannot be written. */
        bool writeCopied (const juce::File& outFile, const juce::File& original)
        {
            ZipBuilder zip;

            for (auto& [name, item] : items)
            {
                if (item.kind == Item::Kind::folder)
                {
                    zip.addFolder (name);
                    continue;
                }

                // As the whole rewrite writes them: an empty file is stored, not deflated.
                zip_stat_t st;
                zip_stat_init (&st);

                // Failing here records no problem; rewrite() then turns to write(), which reports
                // what it cannot read.
                if (zip_stat_index (archive, (zip_uint64_t) item.index, 0, &st) != 0 || (st.valid & ZIP_STAT_SIZE) == 0)
                    return false;

                zip.addEntryCopiedFrom (name, original, item.index, item.kind == Item::Kind::link,
                                        st.size == 0 ? ZipBuilder::Compression::store : ZipBuilder::Compression::deflate);
            }

            // The error text is dropped for the same reason: a failed copy only leads to the full
            // rewrite.
            juce::String error;
            return zip.writeTo (outFile, error);
        }

        bool write (const juce::File& outFile)
        {
            ZipBuilder zip;

            for (auto& [name, item] : items)
            {
                if (item.kind == Item::Kind::folder)
                {
                    zip.addFolder (name);
                    continue;
                }

                juce::MemoryBlock data;

                // read() has recorded the problem already; going on finds further damaged entries
                // before the check below stops the writing.
                if (! read (item, data))
                    continue;

                // The data of a link entry is the path it points to.
                if (item.kind == Item::Kind::link)
                    zip.addSymbolicLink (name, data.toString());
                else
                    zip.addFile (name, data);
            }

            if (! result.wasRewritten())
                return false;

            juce::String error;

            if (! zip.writeTo (outFile, error))
            {
                refuse (outFile.getFullPathName(), error);
                return false;
            }

            return true;
        }

    private:
        zip_t* archive;
        Result& result;
        // Keys have no leading, trailing or doubled slashes, and their order is the order of
        // writing.
        std::map<juce::String, Item, FolderOrder> items;

        // Only records the error and does not stop anything; the caller has to return or go on by
        // itself.
        void refuse (const juce::String& entry, const juce::String& what)
        {
            result.problems.add ({ Problem::Severity::error, entry, what, refused, {}, {}, 0 });
        }

        void add (zip_int64_t index, const juce::String& name, bool encrypted)
        {
            // Comes before the other tests, so a metadata entry is dropped even if it is encrypted
            // or its name would be refused.
            if (isMacMetadata (name))
            {
                ++result.metadataLeftOut;
                return;
            }

            if (const auto reason = ProductCheck::escapeReason (name); reason.isNotEmpty())
                return refuse (name, reason + " could leave the folder it is extracted into");

            if (encrypted)
                return refuse (name, "is encrypted");

            // "./" and doubled slashes say nothing about where an entry goes.
            juce::StringArray components;
            // "./a//b/" becomes the components "a" and "b", and so the key "a/b".
            components.addTokens (name, "/", {});
            components.removeEmptyStrings();
            components.removeString (".");

            if (components.isEmpty())
                return;

            // Looks at the original name, as the key has lost its final slash. The slash decides
            // first, whatever the attributes say.
            const auto kind = name.endsWithChar ('/') ? Item::Kind::folder
                            : isLink (index)          ? Item::Kind::link
                                                      : Item::Kind::file;
            const auto key = components.joinIntoString ("/");
            const auto [existing, inserted] = items.insert ({ key, { kind, index, name } });

            // Only two folders may share a key: "a/" and "./a/" become one item, the first. A file
            // "a" beside a folder "a/" is refused.
            if (! inserted && (kind != Item::Kind::folder || existing->second.kind != Item::Kind::folder))
                refuse (name, "has the same name as the entry \"" + existing->second.originalName + "\"");
        }

        bool isLink (zip_int64_t index) const
        {
            zip_uint8_t system = 0;
            zip_uint32_t attributes = 0;

            // Unix keeps the file mode in the upper 16 bits: 0xA1FF0000 gives 0120777, whose type
            // bits 0120000 mean a link. If the query fails or the system is another one, the entry
            // is taken for a plain file.
            return zip_file_get_external_attributes (archive, (zip_uint64_t) index, 0, &system, &attributes) == 0
                && system == ZIP_OPSYS_UNIX && ((attributes >> 16) & 0170000) == 0120000;
        }

        void addMissingFolders()
        {
            std::vector<std::pair<juce::String, juce::String>> needed;     // folder, the entry that needs it

            // "a/b/c.txt" asks for "a/b", then "a". The map is only read in this pass and filled
            // in the next.
            for (auto& [name, item] : items)
                for (auto slash = name.lastIndexOfChar ('/'); slash > 0; slash = name.substring (0, slash).lastIndexOfChar ('/'))
                    needed.push_back ({ name.substring (0, slash), item.originalName });

            for (auto& [folder, by] : needed)
            {
                // A folder asked for by several entries is inserted and counted once. Index -1
                // never reaches libzip, as both writing methods treat folders by name alone.
                const auto [existing, inserted] = items.insert ({ folder, { Item::Kind::folder, -1, folder + "/" } });

                if (inserted)
                    ++result.foldersAdded;
                else if (existing->second.kind != Item::Kind::folder)
                    refuse (by, "lies beneath \"" + existing->second.originalName + "\", which is not a folder");
            }
        }

        /** The entry's data, checked against its CRC-32 by libzip as it reaches the end. */
        bool read (const Item& item, juce::MemoryBlock& data)
        {
            auto* file = zip_fopen_index (archive, (zip_uint64_t) item.index, 0);

            if (file == nullptr)
            {
                refuse (item.originalName, "cannot be read: " + juce::String (zip_strerror (archive)));
                return false;
            }

            juce::MemoryOutputStream out (data, false);
            char buffer[65536];
            zip_int64_t n;

            while ((n = zip_fread (file, buffer, sizeof (buffer))) > 0)
                out.write (buffer, (size_t) n);

            // The message belongs to the open file, so it is copied before the file is closed.
            const juce::String error (n < 0 ? zip_file_strerror (file) : "");
            zip_fclose (file);
            // The stream may reserve more than it has written; flushing trims the block to the
            // entry's exact size.
            out.flush();

            if (n < 0)
                refuse (item.originalName, "does not read back whole (" + error + ")");

            // Zero is the regular end, also for an empty entry, which leaves data empty.
            return n == 0;
        }
    };
}

Result rewrite (const juce::File& zipFile, const juce::File& outFile)
{
    Result result;

    {
        // Mapped, not loaded: the search reads only the end of the archive and its directory.
        juce::MemoryMappedFile mapped (zipFile, juce::MemoryMappedFile::readOnly);

        // An empty file has nothing to map, so missing data means unreadable only when the file
        // has a size.
        if (! zipFile.existsAsFile() || (mapped.getData() == nullptr && zipFile.getSize() > 0))
        {
            result.problems.add ({ Problem::Severity::error, {}, "cannot read " + zipFile.getFullPathName(), {}, {}, {}, 0 });
            return result;
        }

        // Must be asked of the raw bytes, because libzip reads ZIP64 archives without complaint.
        if (hasZip64Records (mapped.getData(), mapped.getSize()))
        {
            result.problems.add ({ Problem::Severity::error, {}, "the archive uses ZIP64 records, which the installer cannot read",
                                   refused, {}, {}, 0 });
            return result;
        }
    }

    int errorCode = 0;
    auto* archive = zip_open (zipFile.getFullPathName().toRawUTF8(), ZIP_RDONLY, &errorCode);

    if (archive == nullptr)
    {
        // No archive exists to be closed here. The text is copied into the problem before
        // zip_error_fini releases the error.
        zip_error_t error;
        zip_error_init_with_code (&error, errorCode);
        result.problems.add ({ Problem::Severity::error, {}, "not a ZIP archive: " + juce::String (zip_error_strerror (&error)),
                               refused, {}, {}, 0 });
        zip_error_fini (&error);
        return result;
    }

    Rewriter rewriter (archive, result);
    rewriter.collect();

    if (result.wasRewritten())
    {
        // An archive already in the installer's form (one this packer wrote) comes out of the
        // rewrite as the same bytes. Copying its entries as they are compressed finds that
        // without inflating and deflating every entry again; its data is then read whole by
        // the product check that follows.
        const bool mayBeInForm = result.foldersAdded == 0 && result.metadataLeftOut == 0;
        // Added folders or dropped metadata already rule out equal bytes, so the copy is not tried
        // then. If it succeeds, outFile is left holding the same bytes as zipFile.
        result.keptAsItStands = mayBeInForm && rewriter.writeCopied (outFile, zipFile) && haveSameBytes (outFile, zipFile);

        if (! result.keptAsItStands)
        {
            // The copy is not the rewrite: were the rewrite refused, it must not stay behind.
            if (mayBeInForm)
                outFile.deleteFile();

            // The return value is not needed: when it is false, the reason is already in result.
            rewriter.write (outFile);
        }
    }

    // Closes the archive without writing to it; the rewriter must not be used after this.
    zip_discard (archive);

    // Being a warning, this leaves wasRewritten() as it was, and it is added even when errors
    // stopped the rewrite.
    if (result.metadataLeftOut > 0)
        result.problems.add ({ Problem::Severity::warning, "__MACOSX/, ._*, .DS_Store",
                               juce::String (result.metadataLeftOut) + " macOS metadata "
                                   + (result.metadataLeftOut == 1 ? "entry" : "entries") + " left out",
                               "the installer would have put them into the user's folders as files", {}, {}, 0 });

    return result;
}

} // namespace ProductZipRewrite
