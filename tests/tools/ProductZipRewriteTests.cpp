/*
 * Feeds archives of many shapes to the rewrite and compares the outcome with bytes built
 * separately by zipFolder or ZipBuilder, or with the refusal expected. Input comes from shell
 * commands run in a copy of the demo product, from ZipBuilder entry by entry, or from intact
 * archives patched afterwards. Some tests go through runPack, which adds the exit status and the
 * printed lines; others call ProductZipRewrite::rewrite directly to see its result alone. Tests
 * that need outside tools skip when missingTools names one, and files are written only inside a
 * Scratch.
 */
#include <gtest/gtest.h>

#include "productcheck/ProductZipRewrite.h"
#include "productcheck/ProductCheck.h"
#include "support/TestArchive.h"
#include "tools/PackTestSupport.h"

// Product ZIPs as other tools make them: zip, 7z, bsdtar, Python's zipfile, macOS. --zip (and
// --exe) rewrite them into the archive a product folder is zipped into; what cannot be rewritten
// safely is refused and nothing is written.
namespace
{
    // Starts with a space because it is appended straight to skip and failure messages.
    constexpr auto howToInstall = " (scripts/test installs zip, p7zip-full, libarchive-tools and python3)";

    /** Runs a shell command in folder; "$OUT" is the archive to write. */
    void runShell (const juce::String& command, const juce::File& folder, const juce::File& out)
    {
        juce::ChildProcess process;
        // Joined by &&, so a failed cd never lets the command run in some other folder. OUT is a
        // shell variable that is not exported: the command line itself must expand "$OUT", since a
        // child process such as python3 would not find it in its environment.
        const auto script = "cd " + folder.getFullPathName().quoted ('\'') + " && OUT="
                            + out.getFullPathName().quoted ('\'') + " && " + command;
        ASSERT_TRUE (process.start (juce::StringArray { "bash", "-c", script }));
        // Read before the exit code is asked for: reading lasts until the process closes its
        // output, and it keeps a full pipe from stalling the command.
        const auto output = process.readAllProcessOutput();
        ASSERT_EQ (process.getExitCode(), 0u) << command << "\n" << output << howToInstall;
        ASSERT_TRUE (out.existsAsFile()) << command;
    }

    /** Those of tools that this machine lacks. */
    juce::StringArray missingTools (const juce::StringArray& tools)
    {
        juce::StringArray missing;

        for (auto& tool : tools)
        {
            juce::ChildProcess process;

            // A bash that does not start counts as the tool missing, so a machine without bash
            // skips the test instead of failing it.
            if (! process.start (juce::StringArray { "bash", "-c", "command -v " + tool }))
            {
                missing.add (tool);
                continue;
            }

            process.readAllProcessOutput();

            if (process.getExitCode() != 0)
                missing.add (tool);
        }

        return missing;
    }

    juce::MemoryBlock bytesOf (const juce::File& f)
    {
        juce::MemoryBlock data;
        f.loadFileAsData (data);
        return data;
    }

    // Only the files that os.walk yields are written, not the folders, so the archive has no
    // folder entries. The line breaks and indentation are part of the Python source, and the
    // archive's path arrives as sys.argv[1].
    constexpr auto pythonFilesOnly =
        "python3 -c 'import os, sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
        "    for folder, _, files in os.walk(\".\"):\n"
        "        for f in files: z.write(os.path.join(folder, f))' \"$OUT\"";

    // Ends in "&& " so that an archiving command can follow. With zip -r it adds five entries:
    // __MACOSX/, __MACOSX/ContentLibrary/, the ._SmallRoom.oskel in there, and two .DS_Store
    // files. That is the 5 in the macOS case below.
    constexpr auto macMetadata =
        "mkdir -p __MACOSX/ContentLibrary && echo x > __MACOSX/ContentLibrary/._SmallRoom.oskel"
        " && echo x > .DS_Store && echo x > ContentLibrary/.DS_Store && ";
}

TEST (ProductZipRewrite, ZipsOfOtherToolsBecomeTheArchiveOfTheProductFolder)
{
    if (const auto missing = missingTools ({ "zip", "7z", "bsdtar", "python3" }); ! missing.isEmpty())
        GTEST_SKIP() << "missing: " << missing.joinIntoString (", ") << howToInstall;

    struct Case { const char* tool; juce::String command; bool hasFolderEntries; int macEntries; };

    const auto folderZip = zipFolder (demoProduct);

    // zip's -D leaves out folder entries. bsdtar's -a picks the format from the suffix of the
    // output name, so foreign.zip must keep its .zip ending.
    for (auto& c : { Case { "zip, no folder entries", "zip -q -r -D \"$OUT\" .", false, 0 },
                     Case { "7z", "7z a -bd -tzip \"$OUT\" . > /dev/null", true, 0 },
                     Case { "bsdtar", "bsdtar -a -cf \"$OUT\" *", true, 0 },
                     Case { "Python's zipfile, files only", pythonFilesOnly, false, 0 },
                     Case { "macOS, with its metadata", juce::String (macMetadata) + "zip -q -r \"$OUT\" .", true, 5 } })
    {
        SCOPED_TRACE (c.tool);
        Scratch s;
        const auto product = s.root.getChildFile ("product");
        const auto foreign = s.root.getChildFile ("foreign.zip");
        const auto rewritten = s.root.getChildFile ("rewritten.zip");
        // A fresh copy for each case, because the macOS command adds files to the folder it runs
        // in, and demoProduct must stay what folderZip was made from.
        ASSERT_TRUE (demoProduct.copyDirectoryTo (product));
        runShell (c.command, product, foreign);

        // Checked as it stands, an archive without folder entries is refused, as it must be:
        // the installer would stop at "Could not create:".
        const auto plain = runPack ({ foreign.getFullPathName() });

        if (! c.hasFolderEntries)
        {
            EXPECT_EQ (plain.status, PackCommand::exitBrokenProduct);
            EXPECT_TRUE (hasLine (plain.out, "error: AAX/Oskel.aaxplugin/", "its folder has no entry of its own")) << plain.out;
            EXPECT_TRUE (plain.err.contains ("--zip OUT.zip and --exe DIR rewrite it")) << plain.err;
        }

        const auto r = runPack ({ "--zip", rewritten.getFullPathName(), foreign.getFullPathName() });
        EXPECT_EQ (r.status, 0) << r.out << r.err;
        // The five macOS entries share one warning, so the count is 1, not 5. The text stops at
        // "warning" so that a plural ending matches too.
        EXPECT_TRUE (r.out.contains ("0 errors, " + juce::String (c.macEntries > 0 ? 1 : 0) + " warning")) << r.out;
        // Comparing with the condition tests both directions: the line must appear when there are
        // metadata entries and must be absent when there are none.
        EXPECT_EQ (hasLine (r.out, "warning: __MACOSX/, ._*, .DS_Store: " + juce::String (c.macEntries) + " macOS metadata entries left out",
                            "would have put them into the user's folders"),
                   c.macEntries > 0) << r.out;

        // Byte for byte what the product folder is zipped into, so the installer built from it
        // is the one built from the folder.
        EXPECT_TRUE (bytesOf (rewritten) == folderZip) << c.tool;
    }
}

TEST (ProductZipRewrite, FoldersAreAddedAheadOfTheirContentsAndLinksStayLinks)
{
    Scratch s;
    // Strays from the wanted form in several ways at once: names with "./" and "//", a folder
    // entry that comes after a file inside it, top folders without entries, and no sorting.
    ZipBuilder foreign;
    foreign.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3"));
    foreign.addFile ("./metaData/version.txt", juce::String ("1.0.3"));
    foreign.addSymbolicLink ("ContentLibrary/Latest.oskel", "Room.oskel");
    foreign.addFile ("ContentLibrary/Rooms/Big.oskel", juce::String ("big"));
    foreign.addFolder ("ContentLibrary//Rooms");
    foreign.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));
    const auto in = s.root.getChildFile ("in.zip");
    const auto out = s.root.getChildFile ("out.zip");
    juce::String error;
    ASSERT_TRUE (foreign.writeTo (in, error)) << error;

    const auto result = ProductZipRewrite::rewrite (in, out);
    ASSERT_TRUE (result.wasRewritten()) << result.problems.getFirst().toLine();
    // ContentLibrary/Rooms is not counted: it has an entry of its own, though a late one spelled
    // with two slashes.
    EXPECT_EQ (result.foldersAdded, 3);     // ContentLibrary/, VST3 64bit/, metaData/

    // The order goes by character code: '.' (0x2e) comes before 's' (0x73), so Room.oskel precedes
    // Rooms, and 'V' (0x56) comes before 'm' (0x6d), so VST3 64bit precedes metaData. Sorting
    // without regard to case would put metaData first and fail the comparison.
    ZipBuilder expected;
    expected.addFolder ("ContentLibrary");
    expected.addSymbolicLink ("ContentLibrary/Latest.oskel", "Room.oskel");
    expected.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));
    expected.addFolder ("ContentLibrary/Rooms");
    expected.addFile ("ContentLibrary/Rooms/Big.oskel", juce::String ("big"));
    expected.addFolder ("VST3 64bit");
    expected.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3"));
    expected.addFolder ("metaData");
    expected.addFile ("metaData/version.txt", juce::String ("1.0.3"));

    EXPECT_TRUE (bytesOf (out) == expected.toMemory());
}

TEST (ProductZipRewrite, WhatCannotBeRewrittenSafelyIsRefused)
{
    if (const auto missing = missingTools ({ "zip", "python3" }); ! missing.isEmpty())
        GTEST_SKIP() << "missing: " << missing.joinIntoString (", ") << howToInstall;

    // A case sets either entries or command. An empty entries function is what sends the loop to
    // the shell branch.
    struct Case
    {
        const char* name;
        std::function<void (ZipBuilder&)> entries;     // added to a small product, or
        juce::String command;                           // run in a copy of the demo product
        // Includes the entry's name as the archive stores it, so the message must quote the name
        // unchanged, not a tidied form.
        const char* lineStart;
        const char* linePart;
    };

    // Searches the raw archive for the entry's plain text, which works only because that case adds
    // its entry with Compression::store; deflated data would not contain it.
    const auto damage = [] (const juce::File& zip)
    {
        auto data = bytesOf (zip);
        const std::string text ("vst3 64-bit binary");
        auto* bytes = static_cast<char*> (data.getData());
        const auto found = std::search (bytes, bytes + data.getSize(), text.begin(), text.end());
        ASSERT_NE (found, bytes + data.getSize());
        // Turns the '3' of "vst3" (0x33) into 0x13. No length changes, so the sizes and offsets in
        // the archive still hold and only the content disagrees with its checksum.
        found[3] ^= 0x20;
        ASSERT_TRUE (zip.replaceWithData (data.getData(), data.getSize()));
    };

    // The first name shows why ".." matters: ContentLibrary/../../evil.txt goes down one level and
    // up two, ending one level above the folder it is unpacked into.
    const Case cases[] =
    {
        { "climbs out", [] (auto& z) { z.addFile ("ContentLibrary/../../evil.txt", juce::String ("x")); }, {},
          "error: ContentLibrary/../../evil.txt: a \"..\" component could leave the folder", "cannot be rewritten safely" },
        { "absolute", [] (auto& z) { z.addFile ("/etc/evil.conf", juce::String ("x")); }, {},
          "error: /etc/evil.conf: an absolute name", "nothing was written" },
        { "drive", [] (auto& z) { z.addFile ("C:/evil.dll", juce::String ("x")); }, {},
          "error: C:/evil.dll: a name with a drive letter", "" },
        { "backslashes", [] (auto& z) { z.addFile ("ContentLibrary\\Big.oskel", juce::String ("x")); }, {},
          "error: ContentLibrary\\Big.oskel: a backslash", "" },
        { "a file with entries beneath it", [] (auto& z) { z.addFile ("ContentLibrary/Room.oskel/x.oskel", juce::String ("x")); }, {},
          "error: ContentLibrary/Room.oskel/x.oskel: lies beneath \"ContentLibrary/Room.oskel\", which is not a folder", "" },
        { "a file and a folder of one name", [] (auto& z) { z.addFolder ("ContentLibrary/Room.oskel"); }, {},
          "error: ContentLibrary/Room.oskel/: has the same name as the entry \"ContentLibrary/Room.oskel\"", "" },
        { "a damaged entry", [] (auto& z) { z.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3 64-bit binary"), ZipBuilder::Compression::store); }, {},
          "error: VST3 64bit/Oskel.vst3: does not read back whole", "" },
        { "two entries of one name", {},
          "python3 -W ignore -c 'import sys, zipfile\n"
          "with zipfile.ZipFile(sys.argv[1], \"w\") as z:\n"
          "    z.writestr(\"metaData/version.txt\", \"1.0\"); z.writestr(\"metaData/version.txt\", \"2.0\")' \"$OUT\"",
          "error: metaData/version.txt: has the same name as the entry \"metaData/version.txt\"", "" },
        { "encrypted", {}, "zip -q -r -P throwaway \"$OUT\" .", "error: metaData/version.txt: is encrypted", "" },
        { "ZIP64", {}, "zip -q -r -fz \"$OUT\" .", "error: the archive uses ZIP64 records", "cannot be rewritten safely" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Scratch s;
        const auto foreign = s.root.getChildFile ("foreign.zip");
        const auto out = s.root.getChildFile ("out.zip");

        if (c.entries != nullptr)
        {
            ZipBuilder z;
            // Two cases depend on this entry: one adds a file beneath ContentLibrary/Room.oskel,
            // the other a folder of the same name.
            z.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));
            c.entries (z);
            juce::String error;
            ASSERT_TRUE (z.writeTo (foreign, error)) << error;

            // The case is picked out by its name, so renaming it in the table would leave the
            // archive intact and the refusal would not come.
            if (juce::String (c.name) == "a damaged entry")
                damage (foreign);
        }
        else
        {
            const auto product = s.root.getChildFile ("product");
            ASSERT_TRUE (demoProduct.copyDirectoryTo (product));
            runShell (c.command, product, foreign);
        }

        // An archive of an earlier run must not stay behind for a build to embed.
        writeText (out, "an archive of an earlier run");
        const auto r = runPack ({ "--zip", out.getFullPathName(), foreign.getFullPathName() });

        EXPECT_EQ (r.status, PackCommand::exitBrokenProduct) << r.out << r.err;
        EXPECT_TRUE (hasLine (r.out, c.lineStart, c.linePart)) << r.out;
        EXPECT_TRUE (r.err.contains ("cannot be rewritten into the form the installer needs")) << r.err;
        EXPECT_FALSE (out.exists());
    }
}

TEST (ProductZipRewrite, EntryNamesGoByTheirFlagInTheInstallerTheCheckAndTheRewrite)
{
    // Without the UTF-8 flag a name is code page 437, whatever its bytes would also be: the
    // installer, the product check and the rewrite of a foreign ZIP read every name the same way.
    struct Case { const char* placeholder; const char* raw; const char* expectedUtf8; };

    // Byte 0x82 is é in code page 437. The bytes c3 a9 would be é in UTF-8, but in code page 437
    // they are the two characters U+251C and U+2310, which is what the second case expects. Each
    // placeholder has as many bytes as the raw name that replaces it.
    for (auto c : { Case { "ContentLibrary/CafX.wav",  "ContentLibrary/Caf\x82.wav",     "ContentLibrary/Caf\xc3\xa9.wav" },
                    Case { "ContentLibrary/CafXY.wav", "ContentLibrary/Caf\xc3\xa9.wav", "ContentLibrary/Caf\xe2\x94\x9c\xe2\x8c\x90.wav" } })
    {
        // The explicit CharPointer_UTF8 is needed because a juce::String built from a plain char
        // pointer expects ASCII.
        const auto expected = juce::String (juce::CharPointer_UTF8 (c.expectedUtf8));
        SCOPED_TRACE (expected);

        auto product = makeProductZip();
        product.addFile (c.placeholder, juce::String ("a cafe"));
        const auto zip = withStoredName (product.toMemory(), c.placeholder,
                                         juce::MemoryBlock (c.raw, std::strlen (c.raw)), NameFlag::none);

        // Assembles the bytes as an installer payload and looks the name up there. The payload is
        // declared before the archive, so it is destroyed after it.
        const auto installerHas = [&] (const juce::MemoryBlock& bytes)
        {
            TestPayload payload (bytes);
            PayloadArchive archive;
            archive.assemble (payload.pieces());
            return archive.hasEntryNamed (expected);
        };

        // The installer.
        EXPECT_TRUE (installerHas (zip));

        // The check: the library file the uninstaller leaves behind is named in its warning.
        const auto report = ProductCheck::checkArchive (zip);
        bool named = false;

        for (auto& p : report.problems)
            named = named || p.entry == expected;

        EXPECT_TRUE (named) << report.describeProblems();

        // The rewrite: the name it writes, flagged as UTF-8, is the one the installer read.
        Scratch s;
        const auto in = s.root.getChildFile ("in.zip");
        const auto out = s.root.getChildFile ("out.zip");
        ASSERT_TRUE (in.replaceWithData (zip.getData(), zip.getSize()));
        const auto result = ProductZipRewrite::rewrite (in, out);
        ASSERT_TRUE (result.wasRewritten());
        EXPECT_TRUE (installerHas (bytesOf (out)));
    }
}

// The first half proves that the input is copied unchanged; the second reuses the same paths with
// one damaged entry at a time.
TEST (ProductZipRewrite, AnArchiveInTheFormIsKeptAsItStandsAndItsDamageIsStillFound)
{
    Scratch s;
    const auto in = s.root.getChildFile ("in.zip");
    const auto out = s.root.getChildFile ("out.zip");
    const auto intact = zipFolder (demoProduct);
    ASSERT_TRUE (in.replaceWithData (intact.getData(), intact.getSize()));

    const auto kept = runPack ({ "--zip", out.getFullPathName(), in.getFullPathName() });
    EXPECT_EQ (kept.status, 0) << kept.out << kept.err;
    EXPECT_TRUE (kept.out.contains ("in the installer's form already: kept as it stands")) << kept.out;
    EXPECT_TRUE (bytesOf (out) == intact);

    // Kept without being inflated, its entries are still read to their ends by the check: each
    // damaged one is named, and no archive is left for a build to embed.
    for (auto name : { "ContentLibrary/Plate.oskel", "VST3 64bit/Oskel.vst3", "AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin" })
    {
        SCOPED_TRACE (name);
        // Starts again from the intact bytes, so damage does not add up over the passes and the
        // report can be held to exactly one error.
        auto damaged = intact;
        auto* bytes = static_cast<juce::uint8*> (damaged.getData());
        const std::string text (name);
        const auto found = std::search (bytes, bytes + damaged.getSize(), text.begin(), text.end());
        ASSERT_NE (found, bytes + damaged.getSize());

        // Its local header, the first place the name is stored: a byte amid the data it heads.
        const auto* header = found - 30;
        ASSERT_EQ (juce::ByteOrder::littleEndianInt (header), 0x04034b50u);
        // The data follows the name and the extra field, whose lengths are at offsets 26 and 28.
        // For VST3 64bit/Oskel.vst3, a name of 21 bytes, and an empty extra field, it starts 51
        // bytes after the header.
        const auto dataStart = found + juce::ByteOrder::littleEndianShort (header + 26) + juce::ByteOrder::littleEndianShort (header + 28);
        // Offset 18 holds the compressed size; half of it lands in the middle of the data, away
        // from the headers, so the archive's structure stays readable.
        dataStart[juce::ByteOrder::littleEndianInt (header + 18) / 2] ^= 0x55;
        ASSERT_TRUE (in.replaceWithData (damaged.getData(), damaged.getSize()));

        const auto r = runPack ({ "--zip", out.getFullPathName(), in.getFullPathName() });
        EXPECT_EQ (r.status, PackCommand::exitBrokenProduct) << r.out << r.err;
        EXPECT_TRUE (hasLine (r.out, "error: " + juce::String (name) + ": is damaged", "")) << r.out;
        EXPECT_TRUE (r.out.contains ("1 error,")) << r.out;
        // On the first pass this also proves a deletion, as the kept archive from the run above
        // was still at this path.
        EXPECT_FALSE (out.exists());
    }
}

TEST (ProductZipRewrite, ARefusedRewriteLeavesNoArchive)
{
    // Every folder has its entry, so the rewrite first copies the entries as they are compressed,
    // which reads nothing back; out of order, the copy is not the archive itself, and the damaged
    // entry then refuses the rewrite.
    Scratch s;
    // Out of order because metaData comes before VST3 64bit, whereas the form puts 'V' ahead of
    // 'm'.
    ZipBuilder zip;
    zip.addFolder ("metaData");
    zip.addFile ("metaData/version.txt", juce::String ("1.0.3"));
    zip.addFolder ("VST3 64bit");
    // 19 characters repeated 500 times make 9500 bytes, enough for the compressed data to have a
    // middle to damage.
    zip.addFile ("VST3 64bit/Oskel.vst3", juce::String::repeatedString ("vst3 64-bit binary ", 500));
    const auto in = s.root.getChildFile ("in.zip");
    const auto out = s.root.getChildFile ("out.zip");
    auto data = zip.toMemory();
    auto* bytes = static_cast<juce::uint8*> (data.getData());
    const std::string name ("VST3 64bit/Oskel.vst3");
    const auto found = std::search (bytes, bytes + data.getSize(), name.begin(), name.end());
    ASSERT_NE (found, bytes + data.getSize());
    const auto* header = found - 30;
    ASSERT_EQ (juce::ByteOrder::littleEndianInt (header), 0x04034b50u);
    // Counted from the name: its length, the extra field's length and half the compressed size
    // lead to the middle of the entry's data.
    found[name.size() + juce::ByteOrder::littleEndianShort (header + 28) + juce::ByteOrder::littleEndianInt (header + 18) / 2] ^= 0x55;
    ASSERT_TRUE (in.replaceWithData (data.getData(), data.getSize()));

    // Called directly, without the command's product check, so the refusal has to come from the
    // rewrite itself.
    const auto result = ProductZipRewrite::rewrite (in, out);
    ASSERT_FALSE (result.wasRewritten());
    EXPECT_TRUE (hasLine (result.problems.getFirst().toLine(), "error: VST3 64bit/Oskel.vst3: does not read back whole", ""))
        << result.problems.getFirst().toLine();
    EXPECT_FALSE (out.exists());
}
