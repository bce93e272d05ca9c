/*
 * Checks a product archive the way the installer would read it and predicts what its user would
 * see. A Checker fills one Report: the metadata gives the product name, the name gives the archive
 * path of each target, and the later checks compare the entries with those paths, so their order
 * matters. Finally the entry data is read back on several threads and compared with the sizes and
 * checksums the archive records. The Report then turns its problems into text, a summary table and
 * the exit code the installer would end with.
 */
#include "ProductCheck.h"
#include "payload/PayloadArchive.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <atomic>
#include <thread>
#include <zip.h>
#include <zlib.h>

namespace ProductCheck
{

// Makes control characters visible, so that a name or text taken from the archive stays on one
// line of the output: a line break becomes \n and the character 7 becomes \x07. Characters beyond
// ASCII pass unchanged.
juce::String visible (const juce::String& text)
{
    juce::String result;

    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;

        if (c == '\n')       result << "\\n";
        else if (c == '\r')  result << "\\r";
        else if (c == '\t')  result << "\\t";
        else if (c < 0x20 || c == 0x7f)
            result << "\\x" << juce::String::toHexString ((int) c).paddedLeft ('0', 2);
        else
            result << juce::String::charToString (c);
    }

    return result;
}

// Joins severity, entry, finding and consequence, leaving out an empty entry or consequence:
// "error: metaData/logo.svg: is missing -> ...". describeProblems relies on the severity ending at
// the first ": ".
juce::String Problem::toLine() const
{
    juce::String line (isError() ? "error: " : "warning: ");

    if (entry.isNotEmpty())
        line << visible (entry) << ": ";

    line << visible (what);

    if (atUser.isNotEmpty())
        line << " -> " << visible (atUser);

    return line;
}

int Report::countErrors() const
{
    int n = 0;
    for (auto& p : problems)
        n += p.isError() ? 1 : 0;
    return n;
}

int Report::countWarnings() const
{
    return problems.size() - countErrors();
}

// Codes 2000, 3000 and 2003, in that order, give 2003; 3000 alone gives 3000. Problems with code 0
// are passed over, and the result is 0 when none carries a code.
int Report::installerExitCode() const
{
    // A missing metadata entry ends the run at start-up, before the target rows are checked;
    // the code set last wins.
    int metadataCode = 0, targetCode = 0;

    for (auto& p : problems)
    {
        if (p.exitCode >= 2000 && p.exitCode < 3000)
            metadataCode = p.exitCode;
        else if (p.exitCode != 0)
            targetCode = p.exitCode;
    }

    return metadataCode != 0 ? metadataCode : targetCode;
}

// Goes through the problems twice, so errors come before warnings and each group keeps the order
// in which it was found. With allowBroken the leading "error: " is cut off and replaced, but the
// line about the exit code still appears, because the installer's behaviour does not change.
juce::String Report::describeProblems (bool allowBroken) const
{
    juce::StringArray lines;

    for (auto wantErrors : { true, false })
        for (auto& p : problems)
            if (p.isError() == wantErrors)
                lines.add (allowBroken && p.isError() ? "warning (allowed): " + p.toLine().fromFirstOccurrenceOf (": ", false, false)
                                                      : p.toLine());

    if (const auto code = installerExitCode(); code != 0)
        lines.add ("At the user's, the installer would end with exit code " + juce::String (code) + ".");

    return lines.joinIntoString ("\n") + (lines.isEmpty() ? "" : "\n");
}

namespace
{
    // Puts a comma wherever the number of digits still to come is a multiple of three: 1234567 has
    // seven digits, so commas go before the second and the fifth, giving 1,234,567.
    juce::String withThousands (juce::int64 n)
    {
        auto digits = juce::String (n);
        juce::String result;

        for (int i = 0; i < digits.length(); ++i)
        {
            if (i > 0 && (digits.length() - i) % 3 == 0)
                result << ",";
            result << digits.substring (i, i + 1);
        }

        return result;
    }

    // Escapes before padding, so that the width counts the characters really shown. Longer text is
    // not cut; it pushes the rest of its row to the right.
    juce::String column (const juce::String& text, int width, bool rightAligned = false)
    {
        const auto t = visible (text);
        return rightAligned ? t.paddedLeft (' ', width) : t.paddedRight (' ', width);
    }
}

// Meaningful only after Checker::run, which fills the targets and the totals. A missing target
// shows MISSING in the entries column and leaves the bytes blank.
juce::String Report::summaryTable() const
{
    juce::String s;
    s << column ("Target", 16) << "  " << column ("Archive path", 36) << "  " << column ("Entries", 7, true)
      << "  " << column ("Bytes", 13, true) << "\n";

    for (auto& t : targets)
    {
        s << column (t.name, 16) << "  " << column (t.archivePath, 36) << "  ";

        if (t.found)
            s << column (juce::String (t.numEntries), 7, true) << "  " << column (withThousands (t.bytes), 13, true);
        else
            s << column ("MISSING", 7, true);

        s << "\n";
    }

    s << "Archive: " << numEntries << " entries, " << withThousands (uncompressedBytes) << " bytes of data, "
      << withThousands (archiveBytes) << " bytes as ZIP = " << numPieces << (numPieces == 1 ? " piece" : " pieces")
      << " of " << withThousands (pieceSize) << " bytes\n"
      << countErrors() << (countErrors() == 1 ? " error, " : " errors, ")
      << countWarnings() << (countWarnings() == 1 ? " warning" : " warnings") << "\n";
    return s;
}

//==============================================================================
namespace
{
    /** What the central directory records for an entry, read with libzip: the installer's
        reader does not expose the checksum or the compression method. */
    struct DirectoryRecord
    {
        juce::String name;
        // Kept at the directory's 32 bits; readBack casts zlib's wider result to the same type
        // before comparing.
        juce::uint32 crc = 0;
        int method = 0;
        bool encrypted = false;
    };

    // Returns the records in the archive's own order. An archive libzip cannot open, or an entry
    // it cannot describe, gives an empty list, and checkEntryData then goes by sizes alone.
    std::vector<DirectoryRecord> readDirectory (const void* data, size_t size)
    {
        std::vector<DirectoryRecord> records;
        zip_error_t error;
        zip_error_init (&error);

        // The 0 tells libzip not to free the buffer: the memory belongs to the caller and must
        // last until the archive is closed.
        if (auto* source = zip_source_buffer_create (data, size, 0, &error))
        {
            if (auto* archive = zip_open_from_source (source, ZIP_RDONLY, &error))
            {
                const auto count = zip_get_num_entries (archive, 0);

                for (zip_int64_t i = 0; i < count; ++i)
                {
                    zip_stat_t st;
                    zip_stat_init (&st);

                    // Names as the format defines them (code page 437 without the UTF-8
                    // flag), as the installer reads them.
                    if (zip_stat_index (archive, (zip_uint64_t) i, ZIP_FL_ENC_STRICT, &st) != 0)
                        return {};

                    records.push_back ({ juce::String::fromUTF8 (st.name != nullptr ? st.name : ""), st.crc,
                                         (int) st.comp_method, st.encryption_method != ZIP_EM_NONE });
                }

                // Closes without writing anything back and releases the source too, which the
                // archive has owned since it was opened.
                zip_discard (archive);
            }
            else
            {
                // Opening failed, so the source still belongs to this function.
                zip_source_free (source);
            }
        }

        zip_error_fini (&error);
        return records;
    }

    // A trailing backslash counts as well, so an entry named "Presets\" is treated as a folder and
    // not read as a file.
    bool isFolderName (const juce::String& name)
    {
        return name.endsWithChar ('/') || name.endsWithChar ('\\');
    }
}

// Gives the first reason why a name could lead outside its folder, or an empty text. The order
// matters: "C:/x" is reported for its drive letter rather than its colon, and a backslash comes
// last, so it is the reason only when no other test applies to the name as it stands.
juce::String escapeReason (const juce::String& name)
{
    if (name.startsWithChar ('/'))
        return "an absolute name";

    if (name.length() >= 2 && juce::CharacterFunctions::isLetter (name[0]) && name[1] == ':')
        return "a name with a drive letter";

    if (name.containsChar (':'))
        return "a \":\" in the name (a drive or stream on Windows)";

    // Split at both separators and compared as whole components: "a/../b" and "a\..\b" are caught,
    // while "a..b" is an ordinary name.
    juce::StringArray components;
    components.addTokens (name, "/\\", {});

    if (components.contains (".."))
        return "a \"..\" component";

    if (name.containsChar ('\\'))
        return "a backslash in the name (ZIP names separate folders with \"/\"; Windows takes \"\\\" as a separator too)";

    return {};
}

namespace
{
    // One row of the installer as this check models it: when the row appears, and which archive
    // path it needs.
    struct Kind
    {
        const char* name;
        const char* rowPrefix;      // the row exists when an entry begins with it; null: always
        const char* folder;         // archive folder
        const char* suffix;         // the item: product + suffix; null: the archive folder itself
        bool isFolder;              // installed by extracting everything under its archive path
    };

    // The order here is the order of the targets in the report and its table. The names must stay
    // unique, because checkTargets finds a target's kind again by its name.
    const Kind kinds[] =
    {
        { "Content Library", "ContentLibrary", "ContentLibrary", nullptr,      true },
        { "VST 32bit",       "VST 32bit",      "VST 32bit",      ".dll",       false },
        { "VST 64bit",       "VST 64bit",      "VST 64bit",      ".dll",       false },
        { "VST3 32bit",      "VST3 32bit",     "VST3 32bit",     ".vst3",      false },
        { "VST3 64bit",      nullptr,          "VST3 64bit",     ".vst3",      false },
        { "AAX 64bit",       nullptr,          "AAX",            ".aaxplugin", true },
    };

    /** Where a kind's payload lies in the archive: one entry, or a folder prefix ending in "/". */
    juce::String archivePath (const Kind& kind, const juce::String& product)
    {
        // For a product "Synth" the three shapes are "ContentLibrary/", "VST 64bit/Synth.dll" and
        // "AAX/Synth.aaxplugin/". The closing slash keeps a folder prefix from matching a
        // neighbour such as "AAX/Synth.aaxplugin2/".
        if (kind.suffix == nullptr)
            return juce::String (kind.folder) + "/";

        return juce::String (kind.folder) + "/" + product + kind.suffix + (kind.isFolder ? "/" : "");
    }

    // Wildcards separated by semicolons; checkContentLibraryFiles splits them and also quotes the
    // whole text in its warning.
    constexpr auto contentLibraryPattern = "*.oskel;*.oskel_relocated;*.txt";

    // One check of one archive, meant for a single call of run. The index i stands for the same
    // entry in names and in zip throughout, so neither list may be sorted or filtered. The
    // archive's memory is not copied and must outlive the object, as must the report it writes to.
    class Checker
    {
    public:
        /** Checks the archive in memory; its entries' data is read from the file it lies in,
            when one is given, rather than from that memory. */
        Checker (const void* data, size_t size, const juce::File& file, Report& r)
            : zipData (data), zipSize (size), zipFile (file),
              zip (new juce::MemoryInputStream (data, size, false), true), report (r)
        {
            // The names as the installer decodes them; its entries are juce's, in juce's order.
            const PayloadPiece whole { data, size };
            PayloadArchive archive;
            archive.assemble ({ &whole, 1 });

            for (int i = 0; i < archive.getNumEntries(); ++i)
                names.add (archive.getEntry (i)->filename);

            undecodableNames = archive.getUndecodableNames();
        }

        void run()
        {
            report.archiveBytes = (juce::int64) zipSize;
            // Division rounded up: with pieces of 10 bytes, 25 bytes would give (25 + 9) / 10 = 3
            // pieces, and an empty archive gives 0.
            report.numPieces = (int) ((report.archiveBytes + pieceSize - 1) / pieceSize);
            report.numEntries = names.size();

            for (auto& name : undecodableNames)
                add (Problem::Severity::error, name, "the stored name cannot be decoded safely (marked as UTF-8 by flag bit 11 but not valid UTF-8, "
                                                  "or holding a NUL byte)",
                     "the installer cannot read the archive's names and finds no entries at all: "
                     "five \"Something went wrong\" boxes, exit code 2004");

            // Left out when undecodable names were reported above, which have the same
            // consequence. No exit code is set here: with no entries, checkMetadata adds the codes
            // 2000 to 2004 itself, and the last of them wins.
            if (names.isEmpty() && undecodableNames.isEmpty())
                add (Problem::Severity::error, {}, zipSize == 0 ? "the archive is empty" : "not a ZIP archive the installer can read",
                     "the installer finds no entries at all: five \"Something went wrong\" boxes, exit code 2004");

            // checkMetadata must come first, since it reads the product name, and makeTargets
            // second, since it builds the targets from that name; the checks after them read both.
            checkMetadata();
            makeTargets();
            checkTargets();
            checkNames();
            checkExtraction();
            checkContentLibraryFiles();
            checkEntryData();

            if (report.archiveBytes > largeArchiveBytes)
                add (Problem::Severity::warning, {}, "the archive has " + withThousands (report.archiveBytes) + " bytes",
                     "the 32-bit installer's program image, which holds it, may find no free stretch of "
                     "address space that large (about 1.8 GB on 64-bit Windows): the installer would not start");
        }

    private:
        const void* zipData;
        size_t zipSize;
        juce::File zipFile;
        juce::ZipFile zip;
        Report& report;
        juce::StringArray names, undecodableNames;

        // Appends a problem to the report. The box title and text are for problems where the
        // installer's message is known, and an exit code of 0 means that the problem sets none.
        Problem& add (Problem::Severity severity, const juce::String& entry, const juce::String& what,
                      const juce::String& atUser, const juce::String& boxTitle = {}, const juce::String& boxText = {},
                      int exitCode = 0)
        {
            report.problems.add ({ severity, entry, what, atUser, boxTitle, boxText, exitCode });
            return report.problems.getReference (report.problems.size() - 1);
        }

        // Case counts here, unlike in readText: an entry "vst 64bit/Synth.dll" does not bring up
        // the VST 64bit row.
        bool hasNameStartingWith (const juce::String& prefix) const
        {
            for (auto& n : names)
                if (n.startsWith (prefix))
                    return true;
            return false;
        }

        juce::String firstNameStartingWith (const juce::String& prefix) const
        {
            for (auto& n : names)
                if (n.startsWith (prefix))
                    return n;
            return {};
        }

        /** The installer's text read: the first entry of that name, case ignored; UTF-8 with a
            byte-order mark honoured; nothing trimmed. */
        juce::String readText (const juce::String& name, bool& found)
        {
            // found lets the caller tell a missing entry from an empty one, as the returned text
            // is empty for both.
            const auto index = names.indexOf (name, true);
            found = index >= 0;

            if (! found)
                return {};

            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (index));
            return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
        }

        //======================================================================
        void checkMetadata()
        {
            // The codes rise in the order of the checks, with 2004 for the logo at the end, so an
            // archive without any metadata ends with 2004.
            struct Required { const char* file; const char* message; int code; };
            const Required required[] =
            {
                { "productName.txt",    "missing productName",    2000 },
                { "productNameAdd.txt", "missing productNameAdd", 2001 },
                { "version.txt",        "missing version",        2002 },
                { "license.txt",        "missing licenseTxt",     2003 },
            };

            for (auto& r : required)
            {
                const auto name = juce::String ("metaData/") + r.file;
                bool found = false;
                const auto text = readText (name, found);

                // True for the first row only, as "productNameAdd.txt" has a different ending. The
                // text is kept untrimmed, because the archive paths are built from it exactly as
                // stored.
                if (name.endsWith ("productName.txt"))
                    report.productName = text;

                // An entry that exists but holds nothing is as fatal as a missing one; only the
                // wording differs.
                if (text.isEmpty())
                    missingMetadata (name, found ? "is empty" : "is missing", r.message, r.code);
            }

            checkProductName();

            const auto logoName = juce::String ("metaData/logo.svg");
            const auto logoIndex = names.indexOf (logoName, true);

            if (logoIndex < 0)
            {
                missingMetadata (logoName, "is missing", "missing logo", 2004);
            }
            else
            {
                std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (logoIndex));
                juce::MemoryOutputStream data (256);

                // Without a stream the block stays empty, the decoding below fails, and the logo
                // is reported by the same warning.
                if (stream != nullptr)
                    data.writeFromInputStream (*stream, -1);

                if (juce::Drawable::createFromImageData (data.getData(), data.getDataSize()) == nullptr)
                    add (Problem::Severity::warning, logoName, "cannot be decoded as SVG, PNG, JPEG or GIF",
                         "the installer silently shows the full name in white letters instead of the logo");
            }

            // Entries of metaData/ that the installer never reads: usually a misspelt name.
            const juce::StringArray known { "productName.txt", "FullName.txt", "productNameAdd.txt",
                                            "version.txt", "license.txt", "logo.svg" };

            for (auto& n : names)
            {
                if (! n.startsWithIgnoreCase ("metaData/") || isFolderName (n))
                    continue;

                // 9 is the length of "metaData/". An entry in a subfolder keeps the rest of its
                // path, so "metaData/old/logo.svg" becomes "old/logo.svg" and is reported as not
                // read.
                const auto file = n.substring (9);

                if (! known.contains (file, true))
                    add (Problem::Severity::warning, n, "is not read by the installer (a misspelling? it reads "
                                                        + known.joinIntoString (", ") + ")",
                         "ignored");
            }
        }

        void missingMetadata (const juce::String& name, const juce::String& what, const juce::String& message, int code)
        {
            add (Problem::Severity::error, name, what,
                 "\"Something went wrong\" box \"" + message + "\" at start-up, exit code " + juce::String (code),
                 "Something went wrong", message, code);
        }

        void checkProductName()
        {
            const auto& p = report.productName;

            // An empty name has already been reported by checkMetadata.
            if (p.isEmpty())
                return;

            if (p != p.trim())
            {
                // Names one cause, tested in this order: "Synth\n" ends with a line break, " Synth
                // " starts with white space, and "Synth " ends with it.
                const bool lineBreak = p.getLastCharacter() == '\n' || p.getLastCharacter() == '\r';
                const auto what = lineBreak ? juce::String ("the product name ends with a line break")
                                : p.trimStart() != p ? juce::String ("the product name starts with white space")
                                                     : juce::String ("the product name ends with white space");

                add (Problem::Severity::warning, "metaData/productName.txt", what + " (\"" + visible (p) + "\")",
                     "the installer keeps it: it becomes part of every archive path it looks for and every "
                     "file name it installs (\"" + visible (p) + ".dll\")");
            }

            const juce::String forbidden ("<>:\"/\\|?*");

            // Looks at the trimmed name, so that a line break at the end, already warned about
            // above, is not also reported as a forbidden character. One forbidden character is
            // enough to report the name.
            for (auto c : p.trim())
            {
                if (forbidden.containsChar (c) || c < 0x20)
                {
                    add (Problem::Severity::error, "metaData/productName.txt",
                         "the product name \"" + visible (p) + "\" holds \"" + visible (juce::String::charToString (c))
                             + "\", which Windows does not allow in a file name",
                         "the installed files are named after the product: writing them fails with "
                         "\"Could not create the file:\"");
                    break;
                }
            }
        }

        //======================================================================
        void makeTargets()
        {
            // Builds the list of rows the installer would show and looks up the payload of each.
            // An empty product name still gives rows, but paths such as "VST3 64bit/.vst3", which
            // checkTargets and extractedBy leave alone.
            const auto& p = report.productName;

            for (auto& k : kinds)
            {
                // The prefix alone brings up the row, even if the product's own file is absent: a
                // lone "VST 32bit/" entry is enough, and the missing plug-in then becomes an error
                // in checkTargets.
                if (k.rowPrefix != nullptr && ! hasNameStartingWith (k.rowPrefix))
                    continue;

                Target t;
                t.name = k.name;
                t.isFolder = k.isFolder;
                t.archivePath = archivePath (k, p);
                // A folder target is found as soon as one entry lies under its prefix; a single
                // file needs an entry of exactly that name, case included.
                t.found = t.isFolder ? hasNameStartingWith (t.archivePath) : names.contains (t.archivePath);

                for (int i = 0; i < names.size(); ++i)
                {
                    if (t.isFolder ? names[i].startsWith (t.archivePath) : names[i] == t.archivePath)
                    {
                        ++t.numEntries;

                        // A symbolic link counts as an entry but adds no bytes to the target.
                        if (! zip.getEntry (i)->isSymbolicLink)
                            t.bytes += zip.getEntry (i)->uncompressedSize;
                    }
                }

                report.targets.add (t);
            }
        }

        void checkTargets()
        {
            // Without a product name the installer stops at start-up, and every path below would
            // be built from an empty name.
            if (report.productName.isEmpty())
                return;

            for (auto& t : report.targets)
            {
                if (t.found)
                    continue;

                // Cannot stay null: makeTargets took each target's name from this same table.
                const Kind* kind = nullptr;
                for (auto& k : kinds)
                    if (t.name == k.name)
                        kind = &k;

                // Tells the packer why the row exists: it is either always shown or brought up by
                // a particular entry, which is quoted.
                const auto why = kind->rowPrefix == nullptr
                                   ? "the " + t.name + " row always exists"
                                   : "the entry \"" + visible (firstNameStartingWith (kind->rowPrefix))
                                         + "\" makes the installer show a " + t.name + " row";

                // Carries the exit code 3000, which installerExitCode reports only if no metadata
                // code outranks it.
                add (Problem::Severity::error, t.archivePath,
                     juce::String (t.isFolder ? "no entry begins with this" : "no entry has exactly this name")
                         + " (" + why + ")" + hintFor (t, *kind),
                     "\"Internal Error\" box \"path not found: " + t.archivePath + "\" after \"I Agree\", exit code 3000",
                     "Internal Error", "Please contact support:\n\npath not found:\n" + t.archivePath + "\n\nzip content:\n",
                     3000);
            }
        }

        // Looks for the likeliest slip behind a missing path. The first entry that matches one of
        // the three tests decides the hint; failing that, it lists what the folder holds instead.
        juce::String hintFor (const Target& t, const Kind& kind) const
        {
            const auto path = t.archivePath;
            const auto trimmedPath = archivePath (kind, report.productName.trim());

            for (auto& n : names)
            {
                if (! t.isFolder && n == path + "/")
                    return "; it is a folder here, but the " + t.name + " row installs one file";

                // A product name stored as "Synth\n" asks for "VST 64bit/Synth\n.dll"; if "VST
                // 64bit/Synth.dll" is there, the white space is to blame.
                if (trimmedPath != path && (t.isFolder ? n.startsWith (trimmedPath) : n == trimmedPath))
                    return "; there is \"" + visible (trimmedPath) + "\", but the installer keeps the white space "
                           "around the product name";

                // Reached with an exact match ruled out, since the target was not found, so a
                // match that ignores case can only differ in case.
                if (t.isFolder ? n.startsWithIgnoreCase (path) : n.equalsIgnoreCase (path))
                    return "; there is \"" + visible (n) + "\", but case matters here";
            }

            juce::StringArray others;

            for (auto& n : names)
            {
                const auto folder = juce::String (kind.folder) + "/";

                if (n.startsWith (folder) && n != folder)
                {
                    // Cut after the first slash, so the many entries of one bundle shrink to a
                    // single item: "AAX/Other.aaxplugin/Contents/x" is listed once as
                    // "AAX/Other.aaxplugin/". A file directly in the folder keeps its whole name.
                    const auto top = n.substring (folder.length()).upToFirstOccurrenceOf ("/", true, false);

                    if (top.isNotEmpty())
                        others.addIfNotAlreadyThere (folder + top);
                }
            }

            if (! others.isEmpty())
                return "; " + juce::String (kind.folder) + "/ holds \"" + visible (others.joinIntoString ("\", \""))
                       + "\" (the name must be the one in metaData/productName.txt)";

            return {};
        }

        //======================================================================
        /** The folder target whose extraction writes this entry, if any. */
        const Target* extractedBy (const juce::String& name) const
        {
            // Without a product name the installer ends at start-up and extracts nothing. The
            // pointer returned leads into report.targets, which must not grow while it is in use;
            // makeTargets is done by then.
            if (report.productName.isEmpty())
                return nullptr;

            for (auto& t : report.targets)
                if (t.isFolder && t.found && name.startsWith (t.archivePath))
                    return &t;

            return nullptr;
        }

        // Reports names that could lead outside their folder, and names that clash once case is
        // ignored. How severe the first kind is at the user's depends on whether a folder target
        // would extract the entry.
        void checkNames()
        {
            for (int i = 0; i < names.size(); ++i)
            {
                const auto& n = names[i];
                const auto reason = escapeReason (n);

                if (reason.isNotEmpty())
                {
                    if (auto* t = extractedBy (n))
                    {
                        // Turns the backslashes into slashes and asks again: "a\b" becomes the
                        // harmless "a/b", so only its place is in doubt, while "\a" becomes "/a",
                        // an absolute name, which the installer refuses.
                        if (n.containsChar ('\\') && escapeReason (n.replaceCharacter ('\\', '/')).isEmpty())
                            add (Problem::Severity::error, n, reason,
                                 "installing " + t->name + " writes it somewhere else than on the machine that packed it, "
                                 "or fails with the \"Error\" box \"Could not create:\"");
                        else
                            add (Problem::Severity::error, n, reason + " could leave the item folder",
                                 "installing " + t->name + " stops at it: \"Error\" box \"Could not create: ... "
                                 "Refused to write outside the installation folder: " + n + "\"",
                                 "Error", "Refused to write outside the installation folder: " + n);
                    }
                    else
                    {
                        add (Problem::Severity::error, n, reason,
                             "the installer does not write this entry, but a name like this has no place in a product");
                    }
                }

                // Compares with earlier entries only and stops at the first match, so each later
                // entry is reported at most once: of "A", "a" and "A", the second differs in case
                // from the first and the third appears twice.
                for (int j = 0; j < i; ++j)
                {
                    if (names[j].equalsIgnoreCase (n))
                    {
                        add (Problem::Severity::warning, n,
                             names[j] == n ? juce::String ("appears twice") : "differs from \"" + visible (names[j]) + "\" only in case",
                             "the installer reads the first of them wherever it looks up a name, and Windows keeps only one");
                        break;
                    }
                }
            }
        }

        /** Walks each folder target's entries as the installer's extraction does and reports where
            it would stop: a file whose folder has no entry ahead of it, or one beneath a link. */
        void checkExtraction()
        {
            for (auto& t : report.targets)
            {
                if (! t.isFolder || ! t.found || report.productName.isEmpty())
                    continue;

                // Both hold paths relative to the target's folder, without a slash at the end, as
                // they stand after this loop has walked the entries up to the current one.
                juce::StringArray created, links;

                for (int i = 0; i < names.size(); ++i)
                {
                    const auto& n = names[i];

                    // Names with a reason to refuse them have been reported by checkNames already.
                    if (! n.startsWith (t.archivePath) || escapeReason (n).isNotEmpty())
                        continue;

                    auto rel = n.substring (t.archivePath.length());

                    // The entry of the target's folder itself, which needs no parent.
                    if (rel.isEmpty())
                        continue;

                    const bool folderEntry = isFolderName (rel);

                    if (folderEntry)
                        rel = rel.dropLastCharacters (1);

                    // "ContentLibrary//x" leaves "/x" here, and the parent of that has to be
                    // looked up as for "x".
                    if (rel.startsWithChar ('/'))
                        rel = rel.substring (1);

                    const auto parent = rel.upToLastOccurrenceOf ("/", false, false);
                    // JUCE returns the whole text when there is no slash, which would make a file
                    // at the top its own parent; such a file needs no folder entry.
                    const auto parentOrEmpty = rel.containsChar ('/') ? parent : juce::String();

                    // The slash added to the link keeps a link "a" from matching "ab/x". Only
                    // links met earlier are in the list, as the order of extraction requires.
                    const auto beneathLink = std::find_if (links.begin(), links.end(),
                                                           [&rel] (const juce::String& link) { return rel.startsWith (link + "/"); });

                    if (beneathLink != links.end())
                    {
                        add (Problem::Severity::error, n, "lies beneath the link \"" + t.archivePath + *beneathLink + "\"",
                             "installing " + t.name + " stops at it: \"Error\" box \"Could not create: ... "
                             "Refused to write outside the installation folder: " + n + "\"",
                             "Error", "Refused to write outside the installation folder: " + n);
                        continue;
                    }

                    // An entry "a/b/c/" adds "a/b/c", "a/b" and "a", so files in any of the three
                    // are accepted from here on.
                    if (folderEntry)
                    {
                        // The folder is created with all its parents.
                        for (auto f = rel; f.isNotEmpty(); f = f.containsChar ('/') ? f.upToLastOccurrenceOf ("/", false, false) : juce::String())
                            created.addIfNotAlreadyThere (f);

                        continue;
                    }

                    // Noted before the parent check, so entries beneath the link are reported even
                    // when the link's own folder is missing.
                    if (zip.getEntry (i)->isSymbolicLink)
                        links.add (rel);

                    // Order decides: "a/x.txt" ahead of "a/" is an error, although the folder
                    // entry follows later. The walk goes on after an error, so one run lists every
                    // such entry and not just the one the installer would stop at.
                    if (parentOrEmpty.isNotEmpty() && ! created.contains (parentOrEmpty))
                        add (Problem::Severity::error, n,
                             "its folder has no entry of its own ahead of it (\"" + t.archivePath + parentOrEmpty + "/\")",
                             "installing " + t.name + " stops at it: \"Error\" box \"Could not create: ... Could not create: "
                                 + rel + "\"",
                             "Error", "Could not create:\n");
                }
            }
        }

        // Warns about files in the library folder that match none of the patterns. Folder entries
        // and links are left out.
        void checkContentLibraryFiles()
        {
            for (auto& t : report.targets)
            {
                if (t.name != "Content Library" || ! t.found)
                    continue;

                for (int i = 0; i < names.size(); ++i)
                {
                    const auto& n = names[i];

                    if (! n.startsWith (t.archivePath) || isFolderName (n) || zip.getEntry (i)->isSymbolicLink)
                        continue;

                    // Only the last part of the path is compared, so the subfolder does not
                    // matter, and neither does case: "ContentLibrary/a/Readme.TXT" matches *.txt.
                    const auto file = n.fromLastOccurrenceOf ("/", false, false);
                    juce::StringArray patterns;
                    patterns.addTokens (contentLibraryPattern, ";", {});

                    bool matched = false;
                    for (auto& pattern : patterns)
                        matched = matched || file.matchesWildcard (pattern, true);

                    if (! matched)
                        add (Problem::Severity::warning, n, juce::String ("is not one of the library's own files (")
                                                                + contentLibraryPattern + ")",
                             "installed, but left behind when the library is replaced or uninstalled");
                }
            }
        }

        //======================================================================
        /** Reads every entry as the installer would and checks it against the directory. */
        void checkEntryData()
        {
            auto records = readDirectory (zipData, zipSize);

            // A different count means that the two readers disagree about the entries, so an index
            // no longer names the same one. Without records the checks for encryption, method and
            // checksum drop out and the size remains.
            if (records.size() != (size_t) names.size())
                records.clear();

            const auto recordOf = [&] (int i)
            {
                // Null too when the names at this index differ, so that one entry is not judged by
                // the record of another.
                return records.empty() || records[(size_t) i].name != names[i] ? nullptr : &records[(size_t) i];
            };

            const auto isReadable = [] (const DirectoryRecord* record)
            {
                // An entry without a record is tried all the same; reading it shows whether it
                // works.
                return record == nullptr
                    || (! record->encrypted && (record->method == ZIP_CM_STORE || record->method == ZIP_CM_DEFLATE));
            };

            std::vector<int> toRead;

            for (int i = 0; i < names.size(); ++i)
                if (! isFolderName (names[i]) && isReadable (recordOf (i)))
                    toRead.push_back (i);

            // Reads the entries in one go, since readBack shares them among threads; the loop
            // below then reports in archive order, whichever thread finished first.
            const auto whole = readBack (toRead, records);

            for (int i = 0; i < names.size(); ++i)
            {
                const auto& n = names[i];
                const auto* entry = zip.getEntry (i);

                if (isFolderName (n))
                    continue;

                // Counted before any error is found, so the total includes encrypted, unsupported
                // and damaged entries.
                report.uncompressedBytes += entry->uncompressedSize;

                const auto* record = recordOf (i);
                // Describes the effect on the user from the way the entry is installed: extracted
                // with a folder, written as a single file, or not installed at all.
                const auto consequence = [&]
                {
                    if (auto* t = extractedBy (n))
                        return "installing " + t->name + " stops at it: \"Error\" box \"Could not create: ...\"";

                    for (auto& t : report.targets)
                        if (! t.isFolder && t.archivePath == n)
                            return "installing " + t.name + " fails with \"Could not create the file:\" on every retry";

                    return juce::String ("the installer cannot read it");
                };

                if (record != nullptr && record->encrypted)
                {
                    add (Problem::Severity::error, n, "is encrypted", consequence());
                    // Such an entry was not read, so its result is still 0, and going on would
                    // report it as damaged as well. The same holds for the unsupported methods
                    // below.
                    continue;
                }

                if (record != nullptr && record->method != ZIP_CM_STORE && record->method != ZIP_CM_DEFLATE)
                {
                    add (Problem::Severity::error, n, "is compressed with method " + juce::String (record->method)
                                                          + " (the installer reads only stored and deflated entries)",
                         consequence());
                    continue;
                }

                if (whole[(size_t) i] == 0)
                    add (Problem::Severity::error, n, "is damaged (its data does not match the size and CRC-32 the archive records)",
                         consequence());
            }
        }

        // Gives a worker its own archive object, so that threads do not share one reader's stream.
        // From a file the data comes from disk; otherwise the new stream refers to the same memory
        // without copying it.
        std::unique_ptr<juce::ZipFile> openAgain() const
        {
            if (zipFile != juce::File())
                return std::make_unique<juce::ZipFile> (zipFile);

            return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (zipData, zipSize, false), true);
        }

        /** Per entry, 1 when it reads back whole through juce's stream as the installer reads
            it: as many bytes as juce's entry states and, where libzip found a record for it
            (records is empty, or in juce's order), the CRC-32 recorded. Only the entries given
            are read. Each is streamed through one block, never held whole; the entries are
            shared out to a thread per core, each with the archive opened on its own, the
            largest first. */
        std::vector<char> readBack (std::vector<int> indices, const std::vector<DirectoryRecord>& records) const
        {
            // Indexed like names; entries that are not read keep 0. The elements are char because
            // threads write neighbours at the same time, and std::vector<bool> would pack several
            // into one byte.
            std::vector<char> whole ((size_t) names.size(), 0);

            // Large entries go first, so that a long one does not start last and run on while the
            // other threads have nothing left to do.
            std::sort (indices.begin(), indices.end(), [this] (int a, int b)
            {
                return zip.getEntry (a)->uncompressedSize > zip.getEntry (b)->uncompressedSize;
            });

            std::atomic<size_t> next { 0 };

            const auto work = [&]
            {
                const auto archive = openAgain();
                constexpr int blockSize = 256 * 1024;
                juce::HeapBlock<char> block (blockSize);

                // Each increment hands out one position exactly once, so no two threads read the
                // same entry. Counting past the end is harmless and ends the loop.
                for (auto k = next++; k < indices.size(); k = next++)
                {
                    const auto i = indices[k];
                    const auto* entry = archive->getEntry (i);
                    std::unique_ptr<juce::InputStream> stream (entry != nullptr ? archive->createStreamForEntry (i) : nullptr);

                    // The result stays 0, which the caller reports as damaged.
                    if (stream == nullptr)
                        continue;

                    juce::int64 total = 0;
                    // With a null buffer zlib returns the starting value of the checksum.
                    auto crc = crc32 (0, nullptr, 0);

                    for (int n; (n = stream->read (block, blockSize)) > 0;)
                    {
                        total += n;
                        crc = crc32 (crc, reinterpret_cast<const Bytef*> (block.get()), (uInt) n);
                    }

                    // The size must match in every case. The checksum decides only where a record
                    // of the same name stands at this index; otherwise the size alone is accepted.
                    whole[(size_t) i] = total == entry->uncompressedSize
                                        && (records.empty() || records[(size_t) i].name != names[i]
                                            || (juce::uint32) crc == records[(size_t) i].crc);
                }
            };

            std::vector<std::thread> helpers;
            const auto threads = juce::jlimit (1, 8, juce::SystemStats::getNumCpus());

            // Counts from 1 because the calling thread works too: on 4 cores, 2 entries start one
            // helper and 10 entries start three. The limit is 8 threads in all.
            for (int t = 1; t < threads && (size_t) t < indices.size(); ++t)
                helpers.emplace_back (work);

            work();

            // The helpers hold references to whole, next and indices, so they must finish before
            // this function returns.
            for (auto& h : helpers)
                h.join();

            return whole;
        }
    };
}

Report checkArchive (const juce::MemoryBlock& zipData)
{
    Report report;
    // The empty file makes openAgain read the entries from this memory, which the caller keeps for
    // the length of the call.
    Checker (zipData.getData(), zipData.getSize(), {}, report).run();
    return report;
}

Report checkZipFile (const juce::File& zipFile)
{
    // Mapped rather than loaded: the directory and the few entries the checks open are all that
    // is read from that memory; every entry's data is read back from the file, a block at a time.
    juce::MemoryMappedFile mapped (zipFile, juce::MemoryMappedFile::readOnly);

    // An empty file has no mapping either, but it is let through, so that run reports it as an
    // empty archive instead of an unreadable file.
    if (! zipFile.existsAsFile() || (mapped.getData() == nullptr && zipFile.getSize() > 0))
    {
        Report report;
        report.problems.add ({ Problem::Severity::error, zipFile.getFullPathName(), "cannot be read", {}, {}, {}, 0 });
        return report;
    }

    Report report;
    // mapped stays alive until the return, as the checker reads the directory and the metadata
    // from it without a copy.
    Checker (mapped.getData(), mapped.getSize(), zipFile, report).run();
    return report;
}

} // namespace ProductCheck
