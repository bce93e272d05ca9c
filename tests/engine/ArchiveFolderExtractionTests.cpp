// Copying an archive folder into an item folder: folders, files and links, the failures that
// end the walk, and the entries that would lead out of the item folder.

#include "EngineTestSupport.h"

using namespace engine_test;

namespace
{
    /** An archive assembled from a builder, kept open for the extraction. */
    struct OpenArchive
    {
        // The pieces come from payload, so payload has to be declared before archive: members are
        // built in the order of declaration and destroyed in reverse, which keeps the payload
        // alive for as long as the archive is.
        explicit OpenArchive (const ZipBuilder& zip) : payload (zip)   { archive.assemble (payload.pieces()); }

        TestPayload payload;
        PayloadArchive archive;
    };

    // Gives each test an empty item folder on its own temporary machine. The declaration order
    // matters: work is derived from platform.root, and item from work.
    struct ExtractionTest : public ::testing::Test
    {
        TestPlatform platform;
        ScriptedDialogs dialogs;

        // The folder that holds the item: nothing may appear in it except the item.
        juce::File work = platform.root.getChildFile ("work");
        juce::File item = work.getChildFile ("Library.Oskel");

        void SetUp() override
        {
            // Creates the work folder too, as createDirectory makes missing parents. The
            // extraction is thus handed an item folder that already exists.
            ASSERT_TRUE (item.createDirectory().wasOk());
        }

        juce::Result extract (const ZipBuilder& zip, const juce::String& prefix, const juce::File& folder)
        {
            // The archive lives until the extraction has returned, and is closed before the caller
            // looks at the result.
            OpenArchive open (zip);
            return extractArchiveFolder (open.archive, prefix, folder);
        }

        juce::Result extract (const ZipBuilder& zip)
        {
            // The slash at the end belongs to the prefix: without it, "ContentLibraryExtra/" would
            // match as well.
            return extract (zip, "ContentLibrary/", item);
        }

        /** Everything in the work folder (links not followed), relative to it. */
        juce::StringArray everythingInWork() const
        {
            // Lists the parent of the item, not the item itself, so that a file that escaped by
            // one level shows up in the comparison. A link is listed by its own name and not
            // entered, which keeps the contents of its target out of the list.
            juce::StringArray names;

            for (const auto& entry : juce::RangedDirectoryIterator (work, true, "*", juce::File::findFilesAndDirectories,
                                                                    juce::File::FollowSymlinks::no))
                names.add (entry.getFile().getRelativePathFrom (work));

            // Sorted without regard to case, so the expected lists have "a..b.oskel" before
            // "Room.oskel" whatever order the file system returns.
            names.sort (true);
            return names;
        }
    };
}

//==============================================================================
TEST_F (ExtractionTest, BundleComesOutUnderItsItemFolderAndNothingElseIsWritten)
{
    // Uses the archive of a whole product instead of a hand-made one, so entries of other items
    // are there to be left out. The bundle gets its own folder beside the item.
    const OpenArchive open (makeProductZip());
    const auto bundle = work.getChildFile ("Oskel.aaxplugin");
    ASSERT_TRUE (bundle.createDirectory().wasOk());

    const auto result = extractArchiveFolder (open.archive, "AAX/Oskel.aaxplugin/", bundle);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    expectFolderMatchesArchive (open.archive, "AAX/Oskel.aaxplugin/", bundle);

    // The prefix entry itself makes nothing; its child "Contents/" is the folder Contents.
    EXPECT_FALSE (bundle.getChildFile ("Oskel.aaxplugin").exists());
    EXPECT_TRUE (bundle.getChildFile ("Contents/Resources").isDirectory());
    // "Library.Oskel" is the empty folder from SetUp; everything after it comes from the bundle.
    EXPECT_EQ (everythingInWork(), (juce::StringArray { "Library.Oskel", "Oskel.aaxplugin", "Oskel.aaxplugin/Contents",
                                                        "Oskel.aaxplugin/Contents/Resources", "Oskel.aaxplugin/Contents/Win32",
                                                        "Oskel.aaxplugin/Contents/Win32/Oskel.aaxplugin",
                                                        "Oskel.aaxplugin/Contents/x64",
                                                        "Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin",
                                                        "Oskel.aaxplugin/desktop.ini" }));
    EXPECT_TRUE (dialogs.shown.empty());
}

TEST_F (ExtractionTest, OnlyEntriesStartingWithThePrefixInTheSameCaseAreWritten)
{
    // Near misses of the prefix "ContentLibrary/": two in another case, one that goes on with
    // "Extra" where the slash should be, and one unrelated folder. On a file system that ignores
    // case, the first two would land in the item if the comparison ignored case too.
    ZipBuilder zip;
    zip.addFolder ("contentlibrary");
    zip.addFile ("contentlibrary/lower.oskel", juce::String ("other case"));
    zip.addFolder ("CONTENTLIBRARY/Upper");
    zip.addFolder ("ContentLibraryExtra");
    zip.addFile ("ContentLibraryExtra/extra.oskel", juce::String ("a longer folder name"));
    zip.addFile ("metaData/productName.txt", juce::String ("Oskel"));
    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));
    zip.addFile ("ContentLibrary/a..b.oskel", juce::String ("two dots inside a name are just a name"));

    const auto result = extract (zip);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (filesBelow (item), (juce::StringArray { "a..b.oskel", "Room.oskel" }));
    EXPECT_EQ (item.getChildFile ("Room.oskel").loadFileAsString(), "room");
    EXPECT_FALSE (item.getChildFile ("Upper").exists());
    EXPECT_EQ (everythingInWork(), (juce::StringArray { "Library.Oskel", "Library.Oskel/a..b.oskel", "Library.Oskel/Room.oskel" }));
}

TEST_F (ExtractionTest, MissingFolderEntryFailsAndEndsTheWalk)
{
    // A file entry does not create its parent folder; that takes a folder entry of its own,
    // earlier in the archive. "Halls/" has none, so Hall.oskel fails.
    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/First.oskel", juce::String ("written"));
    zip.addFile ("ContentLibrary/Halls/Hall.oskel", juce::String ("no folder entry for Halls"));
    zip.addFolder ("ContentLibrary/Later");
    zip.addFile ("ContentLibrary/Later.oskel", juce::String ("never reached"));

    const auto result = extract (zip);

    ASSERT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not create:\n" + item.getChildFile ("Halls/Hall.oskel").getFullPathName());
    // What was written before the failure stays, as the extraction does not roll back. Neither the
    // folder nor the file called Later is there, which shows that the walk stopped at the failure.
    EXPECT_EQ (everythingInWork(), (juce::StringArray { "Library.Oskel", "Library.Oskel/First.oskel" }));
}

TEST_F (ExtractionTest, FolderThatCannotBeCreatedFailsWithItsPathAndTheReason)
{
    // A file that already has the folder's name makes the creation fail on any user account, with
    // no need for permissions.
    writeText (item.getChildFile ("Halls"), "a file where the folder should go");

    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFolder ("ContentLibrary/Halls");
    zip.addFile ("ContentLibrary/Halls/Hall.oskel", juce::String ("never reached"));

    const auto result = extract (zip);

    ASSERT_TRUE (result.failed());
    // The message is the path, a line break and then the system's reason. The wording of the
    // reason differs between systems, so the test asks merely that some text follows.
    const auto start = item.getChildFile ("Halls").getFullPathName() + "\n";
    EXPECT_TRUE (result.getErrorMessage().startsWith (start)) << result.getErrorMessage();
    EXPECT_GT (result.getErrorMessage().length(), start.length()) << "the reason follows the path";
    EXPECT_EQ (item.getChildFile ("Halls").loadFileAsString(), "a file where the folder should go");
}

TEST_F (ExtractionTest, FilesAreWrittenExactlyAndReplaceWhatWasThere)
{
    // The length is checked first because the file size is compared with 26 further down: the
    // entry has to come out byte for byte, with no line end or terminator added.
    const juce::String relocated ("Cathedral Hall Large.oskel");
    ASSERT_EQ (relocated.getNumBytesAsUTF8(), (size_t) 26);

    // Appends the lowest byte of i on a little-endian machine, so the data runs from 0 to 255 over
    // and over: 273 full rounds (69888 bytes) and 112 bytes more. It holds zero bytes and line
    // ends, which a text-mode write would damage.
    juce::MemoryBlock binary;
    for (int i = 0; i < 70000; ++i)
        binary.append (&i, 1);

    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/Old.oskel_relocated", relocated);
    zip.addFile ("ContentLibrary/Stored.oskel", binary, ZipBuilder::Compression::store);
    zip.addFile ("ContentLibrary/Deflated.oskel", binary, ZipBuilder::Compression::deflate);
    zip.addFile ("ContentLibrary/Empty.txt", juce::MemoryBlock());
    zip.addFolder ("ContentLibrary/Sub");
    zip.addFile ("ContentLibrary/Sub/Room.oskel", juce::String ("new room"));

    // The old content is longer than the new, so writing over it without cutting the file would
    // leave its tail behind. Sub exists already as well, and its folder entry must accept that.
    writeText (item.getChildFile ("Sub/Room.oskel"), "an old room, quite a bit longer than the new one");
    // An entry without data must still empty the file that is there; skipping it because there is
    // nothing to write would leave the old text.
    writeText (item.getChildFile ("Empty.txt"), "not empty before");

    const auto result = extract (zip);

    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_EQ (item.getChildFile ("Old.oskel_relocated").getSize(), 26);
    EXPECT_EQ (item.getChildFile ("Old.oskel_relocated").loadFileAsString(), relocated);
    EXPECT_EQ (fileData (item.getChildFile ("Stored.oskel")), binary);
    EXPECT_EQ (fileData (item.getChildFile ("Deflated.oskel")), binary);
    EXPECT_TRUE (item.getChildFile ("Empty.txt").existsAsFile());
    EXPECT_EQ (item.getChildFile ("Empty.txt").getSize(), 0);
    EXPECT_EQ (item.getChildFile ("Sub/Room.oskel").loadFileAsString(), "new room");
    // The complete list of files also catches leftovers that the checks by name above would miss.
    EXPECT_EQ (filesBelow (item), (juce::StringArray { "Deflated.oskel", "Empty.txt", "Old.oskel_relocated",
                                                       "Stored.oskel", "Sub/Room.oskel" }))
        << "no temporary file is left behind";
}

TEST_F (ExtractionTest, EmptyEntryInAMissingFolderFailsLikeAnyOtherFile)
{
    // With no bytes to write, a failure could go unnoticed; the file must be reported as not
    // created all the same.
    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/Halls/Empty.txt", juce::MemoryBlock());

    const auto result = extract (zip);

    ASSERT_TRUE (result.failed());
    EXPECT_EQ (result.getErrorMessage(), "Could not create:\n" + item.getChildFile ("Halls/Empty.txt").getFullPathName());
    EXPECT_FALSE (item.getChildFile ("Halls").exists());
}

//==============================================================================
TEST_F (ExtractionTest, RelativeLinkIsStoredAsTheAbsolutePathItResolvesTo)
{
    // Lies outside the item folder. A link may point there; what is refused is writing through
    // such a link, as NothingIsWrittenThroughALink shows.
    const auto common = work.getChildFile ("Common");
    ASSERT_TRUE (common.createDirectory().wasOk());

    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFolder ("ContentLibrary/Sub");
    // Resolved from the folder that holds the link: from Library.Oskel/Sub, two levels up is work,
    // which gives work/Common. The next link goes one level up, to Library.Oskel/Room.oskel.
    zip.addSymbolicLink ("ContentLibrary/Sub/Shared", "../../Common");
    zip.addSymbolicLink ("ContentLibrary/Sub/Up", "../Room.oskel");
    zip.addSymbolicLink ("ContentLibrary/Absolute", common.getFullPathName());
    zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));

    const auto result = extract (zip);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    struct Expected { const char* link; juce::File target; bool isFolder; };

    const Expected expected[] =
    {
        { "Sub/Shared", common,                           true  },
        { "Sub/Up",     item.getChildFile ("Room.oskel"), false },
        { "Absolute",   common,                           true  },
    };

    for (auto& e : expected)
    {
        SCOPED_TRACE (e.link);
        const auto link = item.getChildFile (e.link);

        ASSERT_TRUE (link.isSymbolicLink());
        // getNativeLinkedTarget returns the text stored in the link. Resolving the link instead
        // would give the same file for a relative target and prove nothing.
        EXPECT_EQ (link.getNativeLinkedTarget(), e.target.getFullPathName());
        EXPECT_TRUE (juce::File::isAbsolutePath (link.getNativeLinkedTarget()));
        // isDirectory follows the link, so this also shows that the stored path leads to the right
        // kind of target.
        EXPECT_EQ (link.isDirectory(), e.isFolder);
    }

    // "Up" was made before Room.oskel existed: the link's target need not exist yet.
    EXPECT_EQ (item.getChildFile ("Sub/Up").loadFileAsString(), "room");
}

TEST_F (ExtractionTest, LinksInAStagedBundleAreTypedFromTheStagedTree)
{
    // Staged beside a final place that holds nothing yet (a first install), and beside one that
    // holds an old tree of other kinds (an update): Windows walks into folder links only, so a
    // link to a sibling folder must be made as one, whatever the final place holds.
    ZipBuilder zip;
    // The links come before the entry for x64, so neither x64 nor the file in it has been staged
    // when their entries are reached. The kinds expected below must hold in spite of that order.
    // "Everything" points from Contents to the bundle itself.
    zip.addFolder ("AAX/Oskel.aaxplugin");
    zip.addFolder ("AAX/Oskel.aaxplugin/Contents");
    zip.addSymbolicLink ("AAX/Oskel.aaxplugin/Contents/Current", "x64");
    zip.addSymbolicLink ("AAX/Oskel.aaxplugin/Contents/Binary", "x64/Oskel.aaxplugin");
    zip.addSymbolicLink ("AAX/Oskel.aaxplugin/Contents/Everything", "..");
    zip.addFolder ("AAX/Oskel.aaxplugin/Contents/x64");
    zip.addFile ("AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin", juce::String ("binary"));

    const auto finalPlace = work.getChildFile ("Oskel.aaxplugin");

    for (const bool oldTreeThere : { false, true })
    {
        SCOPED_TRACE (oldTreeThere ? "update" : "first install");
        // Clears what the round before left, so the first install really finds nothing at the
        // final place.
        finalPlace.deleteRecursively();

        // The old x64 is a file and the new one a folder. A kind taken from the final place would
        // come out as "file" for Current, and the check below would fail.
        if (oldTreeThere)
            writeText (finalPlace.getChildFile ("Contents/x64"), "an old file where the new version has a folder");

        // A separate staging folder for each round, so the second does not start on the tree of
        // the first.
        const auto staging = work.getChildFile (oldTreeThere ? ".staged-update" : ".staged-first");
        ASSERT_TRUE (staging.createDirectory().wasOk());

        // Notes whether each link was asked for as a folder or a file link, since on systems other
        // than Windows the finished link does not tell. It is made anew in each round, so no kinds
        // carry over.
        FaultyFileSystem recording;
        OpenArchive open (zip);
        // Files are written to staging, while relative links are resolved against finalPlace,
        // where the tree is to end up. For Current, "x64" becomes Contents/x64 below finalPlace
        // and not below staging, so the link still holds after the move.
        const auto result = extractArchiveFolder (open.archive, "AAX/Oskel.aaxplugin/", staging, finalPlace);
        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

        EXPECT_EQ (recording.linkKinds["Current"], "folder");
        EXPECT_EQ (recording.linkKinds["Binary"], "file");
        EXPECT_EQ (recording.linkKinds["Everything"], "folder");
        EXPECT_EQ (staging.getChildFile ("Contents/Current").getNativeLinkedTarget(),
                   finalPlace.getChildFile ("Contents/x64").getFullPathName()) << "the final absolute target, as before";
    }
}

TEST_F (ExtractionTest, LinkEntryReplacesAnOldLinkButNotARegularFile)
{
    // One name is taken by a regular file and the other by a link. The two extractions below
    // differ in which of them the new link meets.
    writeText (item.getChildFile ("Regular"), "an ordinary file");
    // Points to the work folder, so the check below can tell a replaced link from one that was
    // left alone. The new target, Room.oskel, does not exist, which does not stop the replacement.
    ASSERT_TRUE (juce::File::createSymbolicLink (item.getChildFile ("OldLink"), work.getFullPathName(), true));

    {
        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        zip.addSymbolicLink ("ContentLibrary/OldLink", "Room.oskel");
        const auto result = extract (zip);

        ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
        EXPECT_EQ (item.getChildFile ("OldLink").getNativeLinkedTarget(), item.getChildFile ("Room.oskel").getFullPathName());
    }

    {
        // A regular file may hold the user's data, so it is kept, and the link entry fails like
        // any other entry that cannot be written.
        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        zip.addSymbolicLink ("ContentLibrary/Regular", "Room.oskel");
        zip.addFile ("ContentLibrary/After.oskel", juce::String ("never reached"));
        const auto result = extract (zip);

        ASSERT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "Failed to create symbolic link: " + item.getChildFile ("Regular").getFullPathName());
        EXPECT_FALSE (item.getChildFile ("Regular").isSymbolicLink());
        EXPECT_EQ (item.getChildFile ("Regular").loadFileAsString(), "an ordinary file");
        EXPECT_FALSE (item.getChildFile ("After.oskel").exists());
    }
}

//==============================================================================
// Entries that would land outside the item folder are refused, and the walk ends there.

TEST_F (ExtractionTest, NamesLeadingOutOfTheItemFolderAreRefused)
{
    // Where "../escaped.txt" would land when taken from the item folder. The absolute names below
    // aim at the same file.
    const auto outside = work.getChildFile ("escaped.txt");
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    // This name is in the real home folder, outside the temporary machine, so it carries a random
    // number to keep clear of files that are already there. The guard deletes it even when an
    // assertion ends the test early.
    const auto homeFile = home.getChildFile ("pluginsetup-escaped-" + juce::String (juce::Random::getSystemRandom().nextInt64()) + ".txt");
    const auto cleanUp = juce::ScopeGuard { [&] { homeFile.deleteFile(); } };

    // The ways out that are tried: parent steps, also behind a folder that exists or a "."; a
    // backslash as separator; the parent as a folder entry; an absolute path after the prefix;
    // drive letters with and without a slash; and "~", which JUCE expands to the home folder
    // outside Windows. JUCE's getChildFile returns an absolute path as it stands and ignores the
    // parent, so joining the name to the item folder gives no protection.
    const juce::String names[] =
    {
        "ContentLibrary/../escaped.txt",
        "ContentLibrary/Sub/../../escaped.txt",
        "ContentLibrary/Sub/./../../escaped.txt",
        "ContentLibrary/..\\escaped.txt",
        "ContentLibrary/../Escaped/",
        "ContentLibrary/../",
        "ContentLibrary//" + outside.getFullPathName(),
        "ContentLibrary/\\" + outside.getFullPathName(),
        "ContentLibrary/C:/escaped.txt",
        "ContentLibrary/C:escaped.txt",
        "ContentLibrary/~/" + homeFile.getFileName(),
    };

    for (auto& name : names)
    {
        SCOPED_TRACE (name);

        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        zip.addFolder ("ContentLibrary/Sub");
        zip.addFile ("ContentLibrary/Before.oskel", juce::String ("written before"));

        // A slash at the end is what makes an entry a folder in a zip, so those names are added as
        // folders and go through the other branch of the extraction.
        if (name.endsWithChar ('/'))
            zip.addFolder (name);
        else
            zip.addFile (name, juce::String ("must not be written"));

        zip.addFile ("ContentLibrary/After.oskel", juce::String ("never reached"));

        const auto result = extract (zip);

        ASSERT_TRUE (result.failed());
        // The message holds the entry's full name as it is in the archive, prefix included and not
        // normalised, so backslashes and dots appear unchanged.
        EXPECT_EQ (result.getErrorMessage(), "Refused to write outside the installation folder: " + name);
        // The entries before the refused one stay and After.oskel is missing: a bad name ends the
        // walk but does not undo it.
        EXPECT_EQ (everythingInWork(), (juce::StringArray { "Library.Oskel", "Library.Oskel/Before.oskel", "Library.Oskel/Sub" }));
        EXPECT_FALSE (homeFile.exists());
        // The root is the parent of work, so these two checks cover a name that climbs one level
        // further than the list above can show.
        EXPECT_FALSE (platform.root.getChildFile ("escaped.txt").exists());
        EXPECT_FALSE (platform.root.getChildFile ("Escaped").exists());

        // Each name starts from an empty item folder; otherwise Before.oskel and Sub from the last
        // round would satisfy the list even if this round wrote nothing.
        item.deleteRecursively();
        item.createDirectory();
    }
}

TEST_F (ExtractionTest, NothingIsWrittenThroughALink)
{
    const auto outside = work.getChildFile ("Outside");
    const auto victim = work.getChildFile ("victim.oskel");

    // One attempt to write through a link. The callback adds the entries under test, and refused
    // is the full name of the one that the error must report; folder names end in a slash there,
    // as they do in the archive.
    struct Case
    {
        const char* name;
        std::function<void (ZipBuilder&)> entries;     // after "ContentLibrary/"
        juce::String refused;
    };

    const Case cases[] =
    {
        { "a file below a link made by an earlier entry",
          [] (ZipBuilder& z) { z.addSymbolicLink ("ContentLibrary/Out", "../Outside");
                               z.addFile ("ContentLibrary/Out/Room.oskel", juce::String ("through the link")); },
          "ContentLibrary/Out/Room.oskel" },
        { "a folder below a link made by an earlier entry",
          [] (ZipBuilder& z) { z.addSymbolicLink ("ContentLibrary/Out", "../Outside");
                               z.addFolder ("ContentLibrary/Out/Sub"); },
          "ContentLibrary/Out/Sub/" },
        { "a deeper file below a link",
          [] (ZipBuilder& z) { z.addSymbolicLink ("ContentLibrary/Out", "../Outside");
                               z.addFile ("ContentLibrary/Out/Deep/Room.oskel", juce::String ("through the link")); },
          "ContentLibrary/Out/Deep/Room.oskel" },
        { "a file where a link already is",
          [] (ZipBuilder& z) { z.addFile ("ContentLibrary/Victim.oskel", juce::String ("through the link")); },
          "ContentLibrary/Victim.oskel" },
        { "a folder where a link already is",
          [] (ZipBuilder& z) { z.addFolder ("ContentLibrary/Linked");
                               z.addFile ("ContentLibrary/Linked/Room.oskel", juce::String ("through the link")); },
          "ContentLibrary/Linked/" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);

        // Both targets are set up again in each round, as the end of the loop removes Outside and
        // a failed round may have changed the victim.
        ASSERT_TRUE (outside.createDirectory().wasOk());
        writeText (victim, "victim");
        ASSERT_TRUE (juce::File::createSymbolicLink (item.getChildFile ("Victim.oskel"), victim.getFullPathName(), true));
        ASSERT_TRUE (juce::File::createSymbolicLink (item.getChildFile ("Linked"), outside.getFullPathName(), true));

        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        c.entries (zip);
        zip.addFile ("ContentLibrary/After.oskel", juce::String ("never reached"));

        const auto result = extract (zip);

        ASSERT_TRUE (result.failed());
        EXPECT_EQ (result.getErrorMessage(), "Refused to write outside the installation folder: " + c.refused);
        // Looks at the targets themselves: the error alone would not show that nothing had been
        // written before the refusal.
        EXPECT_TRUE (outside.findChildFiles (juce::File::findFilesAndDirectories, true).isEmpty());
        EXPECT_EQ (victim.loadFileAsString(), "victim");
        // The link is still a link, so the refusal did not replace it with a regular file either.
        EXPECT_TRUE (item.getChildFile ("Victim.oskel").isSymbolicLink());
        EXPECT_FALSE (item.getChildFile ("After.oskel").exists());

        // By default deleteRecursively removes links without following them, so this clears the
        // item folder and leaves the targets alone. Both links must be gone before the next round
        // can create them again.
        item.deleteRecursively();
        item.createDirectory();
        outside.deleteRecursively();
    }
}
