/*
 * Checks the product checker and the pack command, and holds the checker's predictions against the
 * installer's own code. A product is either an edited copy of the demo folder or a ZIP made from a
 * list of entries; runPack gives the command's status and output, and ProductCheck gives a report.
 * expectInstallerAgrees then starts the real wizard on the same bytes and extracts the folder
 * targets, so a report must match in boxes, messages and exit code. Later tests cover damaged
 * data, entry names, the command line, the progress bar, the build commands, the checksum line and
 * the embedded time.
 */
#include <gtest/gtest.h>

#include "engine/ArchiveFolderExtraction.h"
#include "pack/PackCommand.h"
#include "pack/WindowsInstaller.h"
#include "productcheck/ProductCheck.h"
#include "productzip/ZipBuilder.h"
#include "support/ScriptedDialogs.h"
#include "support/TestArchive.h"
#include "support/TestPlatform.h"
#include "support/WizardAccess.h"
#include "tools/PackTestSupport.h"

#include <sstream>

namespace
{
    //==========================================================================
    /** A product as a list of ZIP entries, for layouts a folder cannot have. */
    struct ZipEntry
    {
        // For a link, content is the path that the link points to; for a folder it is not used.
        enum class Kind { folder, file, link } kind;
        juce::String name, content;
    };

    using Entries = std::vector<ZipEntry>;

    // The order counts. Each folder stands ahead of what lies in it, and cases insert by position:
    // index 8 is Room.oskel and index 11 is VST3 64bit/Oskel.vst3. There is no "VST 32bit", "VST
    // 64bit" or "VST3 32bit" folder, so the list also covers a product without those optional
    // parts.
    Entries demoLikeEntries()
    {
        using K = ZipEntry::Kind;
        return {
            { K::folder, "metaData", {} },
            { K::file, "metaData/productName.txt", "Oskel" },
            { K::file, "metaData/FullName.txt", "" },
            { K::file, "metaData/productNameAdd.txt", "Demo" },
            { K::file, "metaData/version.txt", "1.0.3" },
            { K::file, "metaData/license.txt", "Licence text" },
            { K::file, "metaData/logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>" },
            { K::folder, "ContentLibrary", {} },
            { K::file, "ContentLibrary/Room.oskel", "room impulse response" },
            { K::file, "ContentLibrary/ReadMe.txt", "read me" },
            { K::folder, "VST3 64bit", {} },
            { K::file, "VST3 64bit/Oskel.vst3", "vst3 64-bit binary" },
            { K::folder, "AAX", {} },
            { K::folder, "AAX/Oskel.aaxplugin", {} },
            { K::folder, "AAX/Oskel.aaxplugin/Contents", {} },
            { K::folder, "AAX/Oskel.aaxplugin/Contents/x64", {} },
            { K::file, "AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin", "aax 64-bit binary" },
        };
    }

    // Writes the entries in exactly the order given. Files are stored without compression, so a
    // test can find a file's text in the archive and change it in place.
    juce::MemoryBlock zipEntries (const Entries& entries)
    {
        ZipBuilder zip;

        for (auto& e : entries)
        {
            if (e.kind == ZipEntry::Kind::folder)
                zip.addFolder (e.name);
            else if (e.kind == ZipEntry::Kind::link)
                zip.addSymbolicLink (e.name, e.content);
            else
                zip.addFile (e.name, juce::MemoryBlock (e.content.toRawUTF8(), e.content.getNumBytesAsUTF8()),
                             ZipBuilder::Compression::store);
        }

        return zip.toMemory();
    }

    // Takes out the one entry with exactly this name. The size check catches a misspelt name,
    // which would leave the count as it was and turn the broken case into an intact one: 17
    // entries must become 16.
    void removeEntry (Entries& entries, const juce::String& name)
    {
        const auto before = entries.size();
        entries.erase (std::remove_if (entries.begin(), entries.end(), [&] (auto& e) { return e.name == name; }), entries.end());
        ASSERT_EQ (entries.size(), before - 1) << name;
    }

    //==========================================================================
    /** The real installer over an archive: started, and taken through "I Agree" unless it
        already ended at start-up. Records its boxes and its exit code. */
    struct InstallerRun
    {
        std::vector<ScriptedDialogs::Shown> boxes;
        int exitCode = 0;
    };

    // The box recorder and the platform are set up before the wizard is made, because a product
    // with missing metadata shows its boxes and asks to quit while the wizard is being
    // constructed.
    InstallerRun startRealInstaller (const juce::MemoryBlock& zip)
    {
        TestPlatform platform;
        ScriptedDialogs dialogs;
        MyLookAndFeel lookAndFeel;
        // The piece points into the caller's block, so zip must stay alive and unchanged for the
        // whole run.
        const PayloadPiece piece { zip.getData(), zip.getSize() };

        auto wizard = std::make_unique<MainContentComponent> ("--test", &lookAndFeel, PayloadPieces { &piece, 1 });

        // A quit request at this point means that start-up has failed, and there is no licence
        // page left to agree to.
        if (platform.quitRequests == 0)
        {
            MainContentComponent::TestAccess inside (*wizard);
            inside.licenseScreen->agreeButton.triggerClick();
            // The wait is limited to 20 seconds, so a wizard that never gets to its next page
            // fails the check below and does not hang the test run.
            const auto end = juce::Time::getMillisecondCounter() + 20000;

            // triggerClick() only posts a message, so the message loop has to run before anything
            // happens. It runs in slices of 10 ms, and the button is looked at after each one.
            while (! inside.uninstallButton.isVisible() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            EXPECT_TRUE (inside.uninstallButton.isVisible());
        }

        // The wizard is destroyed before the boxes and the return value are copied, so whatever it
        // does while closing is in the result too.
        wizard.reset();
        return { dialogs.shown, platform.returnValue };
    }

    /** The boxes the checker says the installer shows when it starts: the metadata boxes, or,
        when there are none, the target rows' boxes after "I Agree". */
    std::vector<const ProductCheck::Problem*> predictedStartBoxes (const ProductCheck::Report& report)
    {
        // The pointers lead into report.problems, so the report must outlive the returned list.
        // Problems with another box title, such as "Error", belong to the installation itself and
        // are left out.
        std::vector<const ProductCheck::Problem*> metadata, rows;

        for (auto& p : report.problems)
        {
            if (p.boxTitle == "Something went wrong")
                metadata.push_back (&p);
            else if (p.boxTitle == "Internal Error")
                rows.push_back (&p);
        }

        // Metadata boxes end the start-up, so the rows' boxes are not reached when there is at
        // least one of them.
        return metadata.empty() ? rows : metadata;
    }

    /** What the checker predicts must be what the installer's own code does with the archive. */
    void expectInstallerAgrees (const juce::MemoryBlock& zip, const ProductCheck::Report& report)
    {
        const auto predicted = predictedStartBoxes (report);
        const auto run = startRealInstaller (zip);

        EXPECT_EQ (run.exitCode, report.installerExitCode());
        // This has to be an ASSERT, because the loop below indexes both lists by the same i.
        ASSERT_EQ (run.boxes.size(), predicted.size());

        for (size_t i = 0; i < predicted.size(); ++i)
        {
            EXPECT_EQ (run.boxes[i].title, predicted[i]->boxTitle);
            // The row's box goes on with the archive listing; the metadata boxes say only their message.
            if (run.boxes[i].title == "Internal Error")
                EXPECT_TRUE (run.boxes[i].message.startsWith (predicted[i]->boxText))
                    << run.boxes[i].message << "\n-- predicted --\n" << predicted[i]->boxText;
            else
                EXPECT_EQ (run.boxes[i].message, predicted[i]->boxText);
        }

        // Where the checker says a folder target's extraction stops, the installer's extraction
        // must stop there too, with that message.
        for (auto& t : report.targets)
        {
            // Finds the first problem, in report order, that has an "Error" box and lies under
            // this target's path. Extraction stops at its first failure, so later problems of the
            // same target cannot be observed.
            const ProductCheck::Problem* first = nullptr;

            for (auto& p : report.problems)
                if (first == nullptr && p.boxTitle == "Error" && p.entry.startsWith (t.archivePath))
                    first = &p;

            // Only folder targets that are in the archive go through extractArchiveFolder. Single
            // files and missing targets have been covered by the boxes above.
            if (! t.isFolder || ! t.found)
                continue;

            // Each target gets its own platform, so it is extracted into an empty folder that no
            // earlier target has written to.
            TestPlatform platform;
            ScriptedDialogs dialogs;
            PayloadArchive archive;
            const PayloadPiece piece { zip.getData(), zip.getSize() };
            archive.assemble ({ &piece, 1 });

            const auto item = platform.root.getChildFile ("item");
            // The item folder has to exist before the extraction: entries directly below the
            // target need no folder entry of their own, while deeper ones do.
            ASSERT_TRUE (item.createDirectory().wasOk());
            const auto result = extractArchiveFolder (archive, t.archivePath, item);

            if (first == nullptr)
            {
                // With no problem foretold, the extraction has to run to its end; a failure here
                // means that the checker overlooked something.
                EXPECT_TRUE (result.wasOk()) << t.name << ": " << result.getErrorMessage();
            }
            else
            {
                ASSERT_TRUE (result.failed()) << t.name << " should stop at " << first->entry;
                EXPECT_TRUE (result.getErrorMessage().startsWith (first->boxText)) << result.getErrorMessage();
                // The message ends with the entry's path relative to the target. For
                // "AAX/Oskel.aaxplugin/C:/evil.dll" the 20 characters of "AAX/Oskel.aaxplugin/"
                // are cut off, which leaves "C:/evil.dll".
                EXPECT_TRUE (result.getErrorMessage().endsWith (first->entry.substring (t.archivePath.length())))
                    << result.getErrorMessage();
            }
        }
    }

    // Lets literals and joined strings stand in one list, each converted to a juce::String, so
    // that a whole command line can be compared at once.
    juce::StringArray strings (std::initializer_list<juce::String> list)
    {
        juce::StringArray a;
        for (auto& item : list)
            a.add (item);
        return a;
    }

    // Renames within a product copy. Both steps are asserted so that a case whose source is
    // missing fails here and does not go on to test an unedited product.
    void move (const juce::File& from, const juce::File& to)
    {
        ASSERT_TRUE (from.exists()) << from.getFullPathName();
        ASSERT_TRUE (from.moveFileTo (to)) << to.getFullPathName();
    }
}

//==============================================================================
TEST (PackCheck, TheDemoProductPassesClean)
{
    // The report is made from the archive in memory, without the pack command.
    const auto report = ProductCheck::checkArchive (zipFolder (demoProduct));

    EXPECT_EQ (report.problems.size(), 0) << report.describeProblems();
    EXPECT_EQ (report.productName, "Oskel");
    EXPECT_EQ (report.installerExitCode(), 0);

    juce::StringArray rows;
    for (auto& t : report.targets)
    {
        EXPECT_TRUE (t.found) << t.name;
        EXPECT_GT (t.bytes, 0) << t.name;
        rows.add (t.name + " " + t.archivePath);
    }

    // Each text is the row's name, a space and its path in the archive. The paths of the two
    // folder targets end with a slash, while the others name a single file. The order is the order
    // of the report.
    EXPECT_EQ (rows, juce::StringArray ({ "Content Library ContentLibrary/", "VST 32bit VST 32bit/Oskel.dll",
                                          "VST 64bit VST 64bit/Oskel.dll", "VST3 32bit VST3 32bit/Oskel.vst3",
                                          "VST3 64bit VST3 64bit/Oskel.vst3", "AAX 64bit AAX/Oskel.aaxplugin/" }));

    // A product that passes starts in the real installer without a single box.
    expectInstallerAgrees (zipFolder (demoProduct), report);
}

TEST (PackCheck, TheDemoProductPacksIntoTheZipAndAssemblerSource)
{
    // The out folder is not created here, so the command has to make it for both files.
    Scratch s;
    const auto zip = s.root.getChildFile ("out/product.zip");
    const auto asmFile = s.root.getChildFile ("out/payload.S");

    const auto r = runPack ({ "--zip", zip.getFullPathName(), "--asm", asmFile.getFullPathName(), demoProduct.getFullPathName() });

    EXPECT_EQ (r.status, 0) << r.err;
    EXPECT_FALSE (r.out.contains ("error:")) << r.out;
    EXPECT_TRUE (r.out.contains ("0 errors, 0 warnings")) << r.out;
    EXPECT_TRUE (hasLine (r.out, "AAX 64bit", "AAX/Oskel.aaxplugin/")) << r.out;
    // Only the first two digits of the size are looked for, so that a thousands separator further
    // on does not matter: a size of 23456 matches "23,456".
    EXPECT_TRUE (hasLine (r.out, "Archive: ", juce::String (zip.getSize()).substring (0, 2))) << r.out;
    ASSERT_TRUE (zip.existsAsFile());
    // The two numbers after the path are the offset and the length for the assembler's .incbin, so
    // here the whole ZIP goes in as one piece starting at 0.
    EXPECT_TRUE (asmFile.loadFileAsString().contains (".incbin \"" + zip.getFullPathName() + "\", 0, " + juce::String (zip.getSize())));
}

//==============================================================================
// Broken products: what each must say, the pack command's exit status, and the exit code the
// installer would end with. The installer's own code is then run over the same archive, and
// must show exactly the boxes the checker foretold.
namespace
{
    // A case sets one of the two edit functions and leaves the other empty; the test tells them
    // apart by whether editFolder is set. The two numbers can differ in kind: a pack status of
    // broken with an installer code of 0 is a product whose wizard starts normally and fails only
    // when a target is installed.
    struct BrokenCase
    {
        const char* name;
        std::function<void (const juce::File&)> editFolder;     // a copy of the demo product, or
        std::function<void (Entries&)> editEntries;             // a ZIP made entry by entry
        // The line must begin with this text and contain linePart as well, both in the same line
        // of the output. An empty linePart asks for nothing more.
        const char* lineStart;      // "error: ENTRY" or "warning: ENTRY"
        const char* linePart;       // what the line must say
        int packStatus;
        int installerCode;
    };

    const int broken = PackCommand::exitBrokenProduct;

    // Each case starts from an intact product and makes one change, or a pair where the
    // combination is the point. Some cases share the same change and look for different lines of
    // the same output, such as the missing version and the warning that names the misspelt file.
    std::vector<BrokenCase> brokenCases()
    {
        using K = ZipEntry::Kind;
        // The cases that use this lambda capture it by value, because they are called after this
        // function has returned.
        const auto meta = [] (const juce::File& p, const char* file) { return p.getChildFile ("metaData").getChildFile (file); };

        return {
            { "no product name", [=] (auto& p) { meta (p, "productName.txt").deleteFile(); }, {},
              "error: metaData/productName.txt: is missing", "\"Something went wrong\" box \"missing productName\" at start-up, exit code 2000", broken, 2000 },
            { "empty edition word", [=] (auto& p) { writeText (meta (p, "productNameAdd.txt"), ""); }, {},
              "error: metaData/productNameAdd.txt: is empty", "\"missing productNameAdd\" at start-up, exit code 2001", broken, 2001 },
            { "misspelt version", [=] (auto& p) { move (meta (p, "version.txt"), meta (p, "verison.txt")); }, {},
              "error: metaData/version.txt: is missing", "\"missing version\" at start-up, exit code 2002", broken, 2002 },
            { "the misspelt name is named", [=] (auto& p) { move (meta (p, "version.txt"), meta (p, "verison.txt")); }, {},
              "warning: metaData/verison.txt: is not read by the installer", "a misspelling?", broken, 2002 },
            { "no licence", [=] (auto& p) { meta (p, "license.txt").deleteFile(); }, {},
              "error: metaData/license.txt: is missing", "\"missing licenseTxt\" at start-up, exit code 2003", broken, 2003 },
            { "no logo", [=] (auto& p) { meta (p, "logo.svg").deleteFile(); }, {},
              "error: metaData/logo.svg: is missing", "\"missing logo\" at start-up, exit code 2004", broken, 2004 },
            { "the last missing entry sets the code", [=] (auto& p) { meta (p, "logo.svg").deleteFile(); meta (p, "productName.txt").deleteFile(); }, {},
              "At the user's, the installer would end with exit code 2004.", "", broken, 2004 },
            { "logo that is no image", [=] (auto& p) { writeText (meta (p, "logo.svg"), "not an image"); }, {},
              "warning: metaData/logo.svg: cannot be decoded", "silently shows the full name", 0, 0 },
            { "VST3 file named in lower case", [] (auto& p) { move (p.getChildFile ("VST3 64bit/Oskel.vst3"), p.getChildFile ("VST3 64bit/oskel.vst3")); }, {},
              "error: VST3 64bit/Oskel.vst3: no entry has exactly this name (the VST3 64bit row always exists); there is \"VST3 64bit/oskel.vst3\", but case matters",
              "\"Internal Error\" box \"path not found: VST3 64bit/Oskel.vst3\" after \"I Agree\", exit code 3000", broken, 3000 },
            { "no VST3 64bit folder", [] (auto& p) { p.getChildFile ("VST3 64bit").deleteRecursively(); }, {},
              "error: VST3 64bit/Oskel.vst3: no entry has exactly this name (the VST3 64bit row always exists)", "exit code 3000", broken, 3000 },
            { "VST2 file of another product", [] (auto& p) { move (p.getChildFile ("VST 32bit/Oskel.dll"), p.getChildFile ("VST 32bit/Other.dll")); }, {},
              "error: VST 32bit/Oskel.dll: no entry has exactly this name (the entry \"VST 32bit/\" makes the installer show a VST 32bit row)",
              "VST 32bit/ holds \"VST 32bit/Other.dll\"", broken, 3000 },
            { "VST3 bundle folder instead of a file", [] (auto& p)
              {
                  // The file has to go first, since a folder cannot take a name that a file still
                  // has.
                  p.getChildFile ("VST3 32bit/Oskel.vst3").deleteFile();
                  writeText (p.getChildFile ("VST3 32bit/Oskel.vst3/Contents/x86-win/Oskel.vst3"), "binary");
              }, {},
              "error: VST3 32bit/Oskel.vst3: no entry has exactly this name", "it is a folder here, but the VST3 32bit row installs one file", broken, 3000 },
            { "AAX bundle of another name", [] (auto& p) { move (p.getChildFile ("AAX/Oskel.aaxplugin"), p.getChildFile ("AAX/OskelFX.aaxplugin")); }, {},
              "error: AAX/Oskel.aaxplugin/: no entry begins with this (the AAX 64bit row always exists)", "AAX/ holds \"AAX/OskelFX.aaxplugin/\"", broken, 3000 },
            { "library folder that only looks like one", [] (auto& p) { move (p.getChildFile ("ContentLibrary"), p.getChildFile ("ContentLibrary old")); }, {},
              "error: ContentLibrary/: no entry begins with this (the entry \"ContentLibrary old/\" makes the installer show a Content Library row)",
              "path not found: ContentLibrary/", broken, 3000 },
            { "product name with a line break", [=] (auto& p) { writeText (meta (p, "productName.txt"), "Oskel\n"); }, {},
              "warning: metaData/productName.txt: the product name ends with a line break (\"Oskel\\n\")", "every file name it installs (\"Oskel\\n.dll\")", broken, 3000 },
            { "line break makes every file target miss", [=] (auto& p) { writeText (meta (p, "productName.txt"), "Oskel\n"); }, {},
              "error: VST3 64bit/Oskel\\n.vst3: no entry has exactly this name", "there is \"VST3 64bit/Oskel.vst3\", but the installer keeps the white space", broken, 3000 },
            { "product name with trailing spaces", [=] (auto& p) { writeText (meta (p, "productName.txt"), "Oskel  "); }, {},
              "warning: metaData/productName.txt: the product name ends with white space", "the installer keeps it", broken, 3000 },
            { "product name Windows cannot use", [=] (auto& p) { writeText (meta (p, "productName.txt"), "Os/kel"); }, {},
              "error: metaData/productName.txt: the product name \"Os/kel\" holds \"/\"", "\"Could not create the file:\"", broken, 3000 },
            { "library file the uninstall leaves behind", [] (auto& p) { writeText (p.getChildFile ("ContentLibrary/Hall.wav"), "riff"); }, {},
              "warning: ContentLibrary/Hall.wav: is not one of the library's own files", "left behind when the library is replaced or uninstalled", 0, 0 },

            // Layouts only a ready ZIP can have.
            { "not a ZIP at all", {}, [] (auto& e) { e.clear(); },
              "error: not a ZIP archive the installer can read", "five \"Something went wrong\" boxes, exit code 2004", broken, 2004 },
            { "AAX file whose folder has no entry", {}, [] (auto& e) { removeEntry (e, "AAX/Oskel.aaxplugin/Contents/x64"); },
              "error: AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin: its folder has no entry of its own ahead of it (\"AAX/Oskel.aaxplugin/Contents/x64/\")",
              "installing AAX 64bit stops at it: \"Error\" box \"Could not create:", broken, 0 },
            { "folder entry behind its file", {}, [] (auto& e)
              {
                  // Room.oskel does not miss this entry, as it lies directly in the item folder.
                  // With index 7 gone, everything after it moves down by one: Room.oskel is now 7
                  // and ReadMe.txt 8.
                  removeEntry (e, "ContentLibrary");
                  // Appended to the end of the list, so the folder does exist in the archive but
                  // comes after the file inserted next.
                  e.push_back ({ K::folder, "ContentLibrary/Rooms", {} });
                  // Position 8 is now between Room.oskel and ReadMe.txt, well ahead of the folder
                  // entry at the end, so the extraction meets the file before its folder.
                  e.insert (e.begin() + 8, { K::file, "ContentLibrary/Rooms/Small.oskel", "small" });
              },
              "error: ContentLibrary/Rooms/Small.oskel: its folder has no entry of its own ahead of it", "installing Content Library stops at it", broken, 0 },
            { "library entry that climbs out", {}, [] (auto& e) { e.push_back ({ K::file, "ContentLibrary/../../evil.txt", "x" }); },
              "error: ContentLibrary/../../evil.txt: a \"..\" component could leave the item folder",
              "Refused to write outside the installation folder: ContentLibrary/../../evil.txt", broken, 0 },
            { "bundle entry with a drive", {}, [] (auto& e) { e.push_back ({ K::file, "AAX/Oskel.aaxplugin/C:/evil.dll", "x" }); },
              "error: AAX/Oskel.aaxplugin/C:/evil.dll: a \":\" in the name", "Refused to write outside the installation folder", broken, 0 },
            { "absolute entry outside every target", {}, [] (auto& e) { e.push_back ({ K::file, "/etc/evil.conf", "x" }); },
              "error: /etc/evil.conf: an absolute name", "the installer does not write this entry", broken, 0 },
            { "backslashes", {}, [] (auto& e) { e.push_back ({ K::file, "ContentLibrary\\Big.oskel", "x" }); },
              "error: ContentLibrary\\Big.oskel: a backslash in the name", "", broken, 0 },
            { "file beneath a link", {}, [] (auto& e)
              {
                  // Seen from Contents, ".." is the bundle and "../.." the folder around it, so
                  // the link leads out of the item folder.
                  e.push_back ({ K::link, "AAX/Oskel.aaxplugin/Contents/Up", "../.." });
                  // By its name alone this entry stays inside the bundle; only the link ahead of
                  // it, taken as a folder, would carry the file out. It must come after the link
                  // for that.
                  e.push_back ({ K::file, "AAX/Oskel.aaxplugin/Contents/Up/evil.dll", "x" });
              },
              "error: AAX/Oskel.aaxplugin/Contents/Up/evil.dll: lies beneath the link \"AAX/Oskel.aaxplugin/Contents/Up\"",
              "Refused to write outside the installation folder", broken, 0 },
            { "two names that differ in case", {}, [] (auto& e) { e.insert (e.begin() + 11, { K::file, "VST3 64bit/oskel.vst3", "other" }); },
              "warning: VST3 64bit/Oskel.vst3: differs from \"VST3 64bit/oskel.vst3\" only in case", "reads the first of them", 0, 0 },
        };
    }
}

// Runs each case through the pack command, the checker and the installer's own code, and all three
// have to tell the same story about the same product.
TEST (PackCheck, EachBrokenProductSaysWhatTheInstallerWouldDo)
{
    for (auto& c : brokenCases())
    {
        SCOPED_TRACE (c.name);
        // A new scratch folder for each case keeps one case's product and out.zip from being found
        // by the next.
        Scratch s;
        juce::File product;
        juce::MemoryBlock zip;

        if (c.editFolder != nullptr)
        {
            product = s.root.getChildFile ("product");
            ASSERT_TRUE (demoProduct.copyDirectoryTo (product));
            c.editFolder (product);
            // The archive is made from the folder after the edit, for the checker and the
            // installer below. The pack command makes its own from the same folder.
            zip = zipFolder (product);
        }
        else
        {
            auto entries = demoLikeEntries();
            c.editEntries (entries);
            // A case that clears the list asks for something that is no archive at all, so it gets
            // the nine bytes of "not a zip" and not an empty ZIP.
            zip = entries.empty() ? juce::MemoryBlock ("not a zip", 9) : zipEntries (entries);
            product = s.root.getChildFile ("product.zip");
            ASSERT_TRUE (product.replaceWithData (zip.getData(), zip.getSize()));
        }

        // A ready ZIP is checked as it stands (--zip would rewrite it first).
        const auto output = s.root.getChildFile ("out.zip");
        const auto r = c.editFolder != nullptr ? runPack ({ "--zip", output.getFullPathName(), product.getFullPathName() })
                                               : runPack ({ product.getFullPathName() });

        EXPECT_EQ (r.status, c.packStatus) << r.out << r.err;
        EXPECT_TRUE (hasLine (r.out, c.lineStart, c.linePart)) << r.out;

        // A product that fails leaves no ZIP behind for a build to embed.
        if (c.editFolder != nullptr)
        {
            // This holds in both directions: a case with warnings alone has status 0 and must have
            // left its ZIP.
            EXPECT_EQ (output.existsAsFile(), c.packStatus == 0);
        }

        // The checker is called directly as well, because the exit code foretold for the installer
        // is a number only in the report.
        const auto report = ProductCheck::checkArchive (zip);
        EXPECT_EQ (report.installerExitCode(), c.installerCode) << report.describeProblems();

        expectInstallerAgrees (zip, report);
    }
}

TEST (PackCheck, ADamagedEntryIsFound)
{
    auto entries = demoLikeEntries();
    auto zip = zipEntries (entries);

    // The entries are stored, so the binary's text lies in the archive as it is.
    const auto* bytes = static_cast<const char*> (zip.getData());
    const std::string text ("vst3 64-bit binary");
    // std::search returns the end of the range when the text is not there, which is what the next
    // line rules out before the position is used.
    const auto found = std::search (bytes, bytes + zip.getSize(), text.begin(), text.end());
    ASSERT_NE (found, bytes + zip.getSize());
    const auto pos = found - bytes;

    // The untouched archive has to pass first, so that the error below can only come from the
    // changed byte.
    EXPECT_TRUE (ProductCheck::checkArchive (zip).passes());

    // Position 3 is the "3" of "vst3": 0x33 becomes 0x13. The length stays the same and the
    // archive's structure is untouched, but the data no longer match the CRC that the ZIP keeps
    // for the entry.
    static_cast<char*> (zip.getData())[pos + 3] ^= 0x20;
    const auto report = ProductCheck::checkArchive (zip);

    EXPECT_TRUE (hasLine (report.describeProblems(), "error: VST3 64bit/Oskel.vst3: is damaged",
                          "installing VST3 64bit fails with \"Could not create the file:\"")) << report.describeProblems();
    // One damaged entry must give exactly one error and not spoil the check of its neighbours.
    EXPECT_EQ (report.countErrors(), 1);
}

TEST (PackCheck, EntryNamesAreTheNamesTheInstallerReads)
{
    auto entries = demoLikeEntries();
    // The X takes up one byte and is replaced below by one other byte, so the stored name keeps
    // its length.
    entries.push_back ({ ZipEntry::Kind::file, "ContentLibrary/CafX.wav", "the room of the cafe" });
    const auto plain = zipEntries (entries);
    // Takes the raw bytes up to the terminating zero. A juce::String would not do, because these
    // names are deliberately not valid UTF-8.
    const auto name = [] (const char* bytes) { return juce::MemoryBlock (bytes, std::strlen (bytes)); };

    // Without the UTF-8 flag a name is code page 437 (0x82 is "é"): an ordinary name, whose
    // data is checked like any other's.
    auto zip = withStoredName (plain, "ContentLibrary/CafX.wav", name ("ContentLibrary/Caf\x82.wav"), NameFlag::none);
    auto report = ProductCheck::checkArchive (zip);
    // The expected name is written as UTF-8, where "é" is the two bytes c3 a9, while the archive
    // stores it as the single byte 82.
    const auto decoded = juce::String (juce::CharPointer_UTF8 ("ContentLibrary/Caf\xc3\xa9.wav"));

    // The entry may cause a warning, since it is not one of the library's own files, but the name
    // itself must not count as an error.
    EXPECT_EQ (report.countErrors(), 0) << report.describeProblems();
    EXPECT_TRUE (hasLine (report.describeProblems(), "warning: " + decoded + ": is not one of the library's own files", ""))
        << report.describeProblems();
    expectInstallerAgrees (zip, report);

    const std::string text ("the room of the cafe");
    auto* bytes = static_cast<char*> (zip.getData());
    const auto found = std::search (bytes, bytes + zip.getSize(), text.begin(), text.end());
    ASSERT_NE (found, bytes + zip.getSize());
    // Index 4 is the "r" of "room", which becomes "R". The error must then carry the decoded name,
    // which shows that an entry with such a name has its data checked too.
    found[4] ^= 0x20;
    EXPECT_TRUE (hasLine (ProductCheck::checkArchive (zip).describeProblems(), "error: " + decoded + ": is damaged", ""));

    // Marked as UTF-8 but not UTF-8: the installer finds no entries at all, the checker names
    // the entry that makes it so.
    zip = withStoredName (plain, "ContentLibrary/CafX.wav", name ("ContentLibrary/Caf\xe9.wav"), NameFlag::utf8);
    report = ProductCheck::checkArchive (zip);

    // The byte that cannot be decoded is shown as \xe9 in the message, so the line stays readable
    // and still identifies the entry.
    EXPECT_TRUE (hasLine (report.describeProblems(), "error: ContentLibrary/Caf\\xe9.wav: the stored name cannot be decoded safely",
                          "finds no entries at all")) << report.describeProblems();
    // With no entries to be found, every metadata file is missing, and the last one missed, the
    // logo, sets the code. The result is the same as for a file that is no ZIP.
    EXPECT_EQ (report.installerExitCode(), 2004);
    expectInstallerAgrees (zip, report);
}

TEST (PackCheck, AllowBrokenGoesOnAndPrintsTheErrorsAsWarnings)
{
    Scratch s;
    const auto product = s.root.getChildFile ("product");
    ASSERT_TRUE (demoProduct.copyDirectoryTo (product));
    // One missing file gives one failed check, which is the number that the message below must
    // name.
    product.getChildFile ("metaData/version.txt").deleteFile();
    const auto zip = s.root.getChildFile ("out.zip");
    const auto asmFile = s.root.getChildFile ("out.S");

    // Without the option the command has to stop before it writes the assembler source, although
    // both outputs were asked for.
    const auto strict = runPack ({ "--zip", zip.getFullPathName(), "--asm", asmFile.getFullPathName(), product.getFullPathName() });
    EXPECT_EQ (strict.status, PackCommand::exitBrokenProduct);
    EXPECT_TRUE (strict.err.contains ("fails 1 check")) << strict.err;
    EXPECT_FALSE (asmFile.exists());

    // The same product and the same paths, so the option alone turns the failure into a success.
    const auto allowed = runPack ({ "--allow-broken", "--zip", zip.getFullPathName(), "--asm", asmFile.getFullPathName(),
                                    product.getFullPathName() });
    EXPECT_EQ (allowed.status, 0) << allowed.err;
    EXPECT_TRUE (hasLine (allowed.out, "warning (allowed): metaData/version.txt: is missing", "exit code 2002")) << allowed.out;
    // A build tool may take "error:" in the output for a failure, so no line may hold it here. The
    // finding is printed as "warning (allowed):" and keeps the exit code it foretells.
    EXPECT_FALSE (allowed.out.contains ("error:")) << allowed.out;
    EXPECT_TRUE (zip.existsAsFile());
    EXPECT_TRUE (asmFile.existsAsFile());
}

TEST (PackCheck, CommandLineMistakesGiveTheUsage)
{
    // The message is looked for anywhere in the error output, not compared as a whole.
    struct Case { juce::StringArray args; int status; const char* message; };

    for (auto& c : { Case { {}, PackCommand::exitUsage, "no product given" },
                     Case { { "--bogus", "p" }, PackCommand::exitUsage, "unknown option --bogus" },
                     Case { { "--zip" }, PackCommand::exitUsage, "--zip needs a path" },
                     Case { { "--exe" }, PackCommand::exitUsage, "--exe needs a path" },
                     Case { { "a", "b" }, PackCommand::exitUsage, "more than one product given" },
                     Case { { "--sign", "c.pfx", "p" }, PackCommand::exitUsage, "--sign signs the Windows installer that --exe DIR builds" },
                     Case { { "--exe", "d", "--sign-password", "secret", "p" }, PackCommand::exitUsage, "the password is never given on the command line" },
                     Case { { "--exe", "d", "--sign-password-file", "f", "p" }, PackCommand::exitUsage, "go with --sign CERT.pfx" },
                     Case { { "--exe", "d", "--sign", "c.pfx", "--timestamp", "p" }, PackCommand::exitUsage, "--timestamp needs the URL" },
                     Case { { "/no/such/product" }, PackCommand::exitFailure, "does not exist" },
                     Case { { PLUGINSETUP_SOURCE_DIR "/README.md" }, PackCommand::exitFailure, "neither a folder nor a .zip" } })
    {
        const auto r = runPack (c.args);
        EXPECT_EQ (r.status, c.status) << c.args.joinIntoString (" ");
        EXPECT_TRUE (r.err.contains (c.message)) << r.err;
        // The usage text belongs to mistakes in the arguments. A product that is missing or of the
        // wrong type gives exitFailure and its message alone, so the two sides must be equal in
        // every case.
        EXPECT_EQ (r.err.contains ("Usage: pluginsetup-pack"), c.status == PackCommand::exitUsage);
    }

    // Help that was asked for is no mistake: it goes to the normal output and the status is 0.
    const auto help = runPack ({ "--help" });
    EXPECT_EQ (help.status, 0);
    for (auto option : { "--zip", "--asm", "--exe", "--sign", "--sign-password-file", "PLUGINSETUP_SIGN_PASSWORD", "--timestamp",
                         "--allow-broken", "--help" })
        EXPECT_TRUE (help.out.contains (option)) << option;
}

TEST (PackCheck, SummaryCountsPiecesOfAMillionBytes)
{
    Scratch s;
    const auto product = s.root.getChildFile ("product");
    ASSERT_TRUE (demoProduct.copyDirectoryTo (product));

    // Incompressible data: the archive grows by about as much.
    juce::Random random (42);
    // The generator has a fixed seed, so every run packs the same six million bytes.
    juce::MemoryBlock noise (6 * 1000 * 1000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    ASSERT_TRUE (product.getChildFile ("ContentLibrary/Noise.oskel").replaceWithData (noise.getData(), noise.getSize()));

    const auto zip = s.root.getChildFile ("out.zip");
    // This run and the small one below both pass true as the last argument, so the bar that is
    // missing there comes down to the size of the product.
    const auto r = runPack ({ "--zip", zip.getFullPathName(), product.getFullPathName() }, true);
    ASSERT_EQ (r.status, 0) << r.err;

    const auto size = zip.getSize();
    // Rounds up to whole pieces: 6,000,000 bytes would be 6, while a single byte more makes 7, the
    // last one only partly filled.
    const auto pieces = (size + 999999) / 1000000;
    // Asserted because the text below names 7 pieces. It holds for an archive of 6,000,001 to
    // 7,000,000 bytes, which the noise and the small demo product must add up to.
    ASSERT_EQ (pieces, 7);
    EXPECT_TRUE (r.out.contains (" bytes as ZIP = 7 pieces of 1,000,000 bytes")) << r.out;

    const auto report = ProductCheck::checkZipFile (zip);
    EXPECT_EQ (report.numPieces, 7);
    EXPECT_EQ (report.archiveBytes, size);
    // Target 0 is the content library. Its 22,368 bytes in the demo product and the 6,000,000 of
    // noise make the 6,022,368 that the summary prints.
    EXPECT_EQ (report.targets[0].bytes, 22368 + 6 * 1000 * 1000);
    EXPECT_TRUE (hasLine (r.out, "Content Library", "6,022,368")) << r.out;

    // A product this large gets a progress bar that ends full.
    EXPECT_TRUE (r.err.contains ("\rPacking [")) << r.err;
    // The text starts with a carriage return, which redraws the bar in one line, so the output
    // holds all its stages. The full bar has to be among them.
    EXPECT_TRUE (r.err.contains (PackCommand::progressBar (1.0))) << r.err;

    // The demo product alone is small: no bar.
    const auto small = runPack ({ "--zip", zip.getFullPathName(), demoProduct.getFullPathName() }, true);
    EXPECT_FALSE (small.err.contains ("Packing")) << small.err;
}

TEST (PackCheck, ProgressBarFillsWithTheFraction)
{
    // Both the filled part and the percentage are rounded to the nearest: 0.333 of 6 is 1.998,
    // which gives two marks, and 33%. Fractions outside 0 to 1 are clamped, so 1.7 shows as full
    // and -1.0 as empty. The number takes up three places, so the bar's length does not change as
    // it grows.
    struct Case { double fraction; int width; const char* bar; };

    for (auto c : { Case { 0.0, 10, "[..........]   0%" }, Case { 0.5, 10, "[#####.....]  50%" },
                    Case { 0.333, 6, "[##....]  33%" },     Case { 1.0, 4, "[####] 100%" },
                    Case { 1.7, 4, "[####] 100%" },         Case { -1.0, 4, "[....]   0%" } })
        EXPECT_EQ (PackCommand::progressBar (c.fraction, c.width), c.bar) << c.fraction;
}

TEST (PackCheck, ExeConfiguresAndBuildsTheInstallerAndWindowsWhenItCan)
{
    Scratch s;
    // The options are filled in by hand, so the functions can be checked without parsing a command
    // line or starting a build.
    PackCommand::Options options;
    options.projectDir = s.root.getChildFile ("project");
    options.exeBuildDir = s.root.getChildFile ("release");
    // The space in the name is deliberate: each argument is an element of its own, so the path
    // must come through in one piece and without quotes.
    const auto product = s.root.getChildFile ("my product");

    // The builds live in the project's build-pack/ (or --cache DIR), never in the release folder.
    const auto cache = options.projectDir.getChildFile ("build-pack");
    EXPECT_EQ (PackCommand::nativeBuildDir (options), cache.getChildFile ("native"));
    EXPECT_EQ (PackCommand::windowsBuildDir (options), cache.getChildFile ("win32"));
    const auto native = cache.getChildFile ("native").getFullPathName();

    // The order matters. The script that makes the Windows build possible is written in the second
    // pass and stays there, so the pass without it has to come first.
    for (bool withWindows : { false, true })
    {
        for (bool allowBroken : { false, true })
        {
            options.allowBroken = allowBroken;

            if (withWindows)
                writeText (options.projectDir.getChildFile ("scripts/build-windows"), "#!/bin/sh\n");

            // Only the list of commands is made here and nothing is run. The time is handed in as
            // text and has to turn up unchanged in the Windows command.
            const auto commands = PackCommand::exeBuildCommands (options, product, "1700000000");
            ASSERT_EQ (commands.size(), withWindows ? 3 : 2);

            const auto onOff = juce::String (allowBroken ? "ON" : "OFF");
            // Configuring is compared argument by argument, so an added, missing or reordered
            // option shows up as well.
            EXPECT_EQ (commands[0], strings ({ "cmake", "-S", options.projectDir.getFullPathName(),
                                                         "-B", native,
                                                         "-DPLUGINSETUP_PRODUCT=" + product.getFullPathName(),
                                                         "-DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=" + onOff,
                                                         "-DPLUGINSETUP_BUILD_TESTS=OFF", "-DPLUGINSETUP_BUILD_BENCHMARKS=OFF" }));
            // The build uses the folder that the first command configured, with one job for each
            // processor.
            EXPECT_EQ (commands[1], strings ({ "cmake", "--build", native,
                                                         "--target", "PluginSetup", "--parallel",
                                                         juce::String (juce::SystemStats::getNumCpus()) }));

            if (withWindows)
            {
                // Into the cache's win32/, with the packer of the Linux build, and the sources' time.
                auto windows = strings ({ "env", "SOURCE_DATE_EPOCH=1700000000", "PLUGINSETUP_PRODUCT=" + product.getFullPathName(),
                                          "PLUGINSETUP_BUILD_DIR=" + native,
                                          "PLUGINSETUP_WINDOWS_BUILD_DIR=" + cache.getChildFile ("win32").getFullPathName(),
                                          "CMAKE_EXTRA_ARGS=-DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=" + onOff });
                // The script and its argument follow the assignments, because env takes the first
                // word without an equals sign as the program to run.
                windows.add (options.projectDir.getChildFile ("scripts/build-windows").getFullPathName());
                windows.add ("32");
                EXPECT_EQ (commands[2], windows);
            }
        }
    }

    // --cache names another folder.
    juce::String error;
    // parse() resolves the relative paths against the folder it is given, here the scratch root,
    // and not against the directory of the test process.
    PackCommand::Options cached;
    ASSERT_TRUE (PackCommand::parse ({ "--exe", "release", "--cache", "builds", "p.zip" }, s.root, cached, error)) << error;
    EXPECT_EQ (PackCommand::windowsBuildDir (cached), s.root.getChildFile ("builds/win32"));
    EXPECT_EQ (cached.exeBuildDir, s.root.getChildFile ("release"));

    // A broken product stops before anything is built.
    const auto brokenProduct = s.root.getChildFile ("broken");
    ASSERT_TRUE (demoProduct.copyDirectoryTo (brokenProduct));
    brokenProduct.getChildFile ("metaData/license.txt").deleteFile();
    // The project folder holds the Windows script by now, so nothing but the broken product keeps
    // the command from building.
    const auto r = runPack ({ "--exe", options.exeBuildDir.getFullPathName(), "--project", options.projectDir.getFullPathName(),
                              brokenProduct.getFullPathName() });
    EXPECT_EQ (r.status, PackCommand::exitBrokenProduct);
    // No cmake command may be announced in the error output, and the release folder must not even
    // have been created.
    EXPECT_FALSE (r.err.contains ("$ cmake")) << r.err;
    EXPECT_FALSE (options.exeBuildDir.exists());
}

TEST (PackCheck, ProblemLinesShowLineBreaksAndTabs)
{
    // The line break is in the entry name and the tab in the text, so both fields have to be made
    // visible.
    ProductCheck::Problem p { ProductCheck::Problem::Severity::error, "VST 32bit/a\nb.dll", "is\tmissing", "exit code 3000", {}, {}, 3000 };
    EXPECT_EQ (p.toLine(), "error: VST 32bit/a\\nb.dll: is\\tmissing -> exit code 3000");
    // A problem must stay on one line, because the other tests, and whoever searches the output,
    // look for its start and its details together.
    EXPECT_EQ (linesOf (p.toLine()).size(), 1);
    // A carriage return has a short form of its own, while a control character without one is
    // written as \x and two hex digits.
    EXPECT_EQ (ProductCheck::visible (juce::String ("a\r\x01")), "a\\r\\x01");
}

TEST (PackCheck, TheReleaseFolderChecksumIsOneLineThatSha256sumChecks)
{
    Scratch s;
    const auto exe = s.root.getChildFile ("Oskel-1.0.3-Setup.exe");
    // Any content will do, since only the bytes are hashed and the file is never run.
    writeText (exe, "MZ the installer");
    // The line names the file without its folder, so it can be checked wherever the two files lie
    // side by side.
    const auto line = PackCommand::checksumLine (WindowsInstaller::sha256 (exe), exe);
    writeText (s.root.getChildFile ("Oskel-1.0.3-Setup.exe.sha256"), line);

    juce::ChildProcess check;
    // sha256sum looks the name up in the current directory, which is why the shell changes to the
    // scratch folder first. The path is put in single quotes for the shell.
    ASSERT_TRUE (check.start (juce::StringArray { "bash", "-c", "cd " + s.root.getFullPathName().quoted ('\'')
                                                                + " && sha256sum -c Oskel-1.0.3-Setup.exe.sha256" }));
    // Reading all the output waits for the process to end, so the exit code asked for next is
    // final.
    EXPECT_TRUE (check.readAllProcessOutput().contains ("Oskel-1.0.3-Setup.exe: OK"));
    EXPECT_EQ (check.getExitCode(), 0u) << line;
}

TEST (PackCheck, TheEmbeddedTimeComesFromSourceDateEpochOrTheSources)
{
    Scratch s;
    // The project is a plain folder in the scratch area with a single file, so its time is the one
    // source besides the environment variable.
    const auto project = s.root.getChildFile ("project");
    writeText (project.getChildFile ("CMakeLists.txt"), "project(x)\n");
    // JUCE counts in milliseconds and the variable in seconds: 1600000000000 becomes 1600000000.
    ASSERT_TRUE (project.getChildFile ("CMakeLists.txt").setLastModificationTime (juce::Time (1600000000000LL)));

    // No commit to take it from: the sources' file.
    ::unsetenv ("SOURCE_DATE_EPOCH");
    EXPECT_EQ (PackCommand::sourceDateEpoch (project), "1600000000");

    ::setenv ("SOURCE_DATE_EPOCH", "1234567890", 1);
    // The file still has its time, so this shows that the variable wins over the sources. It is
    // removed again afterwards, since the environment is shared with every test that runs later in
    // this process.
    EXPECT_EQ (PackCommand::sourceDateEpoch (project), "1234567890");
    ::unsetenv ("SOURCE_DATE_EPOCH");
}
