// The file system acts on what it was asked to act on, found through handles of the folders that
// hold it: a link below the folder the caller trusts is never followed, whether it was there
// already or swapped in while a tree is deleted.

#include <gtest/gtest.h>

#include "platform/FileSystem.h"
#include "platform/Platform.h"

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
#endif

namespace
{
    /** What could change about an entry besides its content: its permissions (Windows: whether it
        is read-only). */
    juce::String modeOf (const juce::File& f)
    {
       #if JUCE_WINDOWS
        return f.hasWriteAccess() ? "writable" : "read-only";
       #else
        struct stat info;
        return ::lstat (f.getFullPathName().toRawUTF8(), &info) == 0 ? juce::String::toHexString ((int) (info.st_mode & 07777))
                                                                     : juce::String ("none");
       #endif
    }

    /** A temporary folder with someone else's files in "elsewhere", gone with the object. */
    struct Sandbox
    {
        Sandbox()
        {
            write (elsewhere.getChildFile ("x.oskel"), "their x");
            write (elsewhere.getChildFile ("deep/y.oskel"), "their y");
            elsewhere.getChildFile ("x.oskel").setReadOnly (true);
        }

        ~Sandbox()
        {
            NativeSystem::onFolderEntered = nullptr;
            root.setReadOnly (false, true);
            root.deleteRecursively();
        }

        static void write (const juce::File& f, const juce::String& text)
        {
            ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
            ASSERT_TRUE (f.replaceWithText (text));
        }

        /** Elsewhere and every entry below it, with content and permissions. */
        juce::String theirs() const
        {
            juce::StringArray entries { ". " + modeOf (elsewhere) };

            for (const auto& e : juce::RangedDirectoryIterator (elsewhere, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
                entries.add (e.getFile().getRelativePathFrom (elsewhere) + " " + e.getFile().loadFileAsString()
                             + " " + modeOf (e.getFile()));

            entries.sort (false);
            return entries.joinIntoString ("; ");
        }

        /** Moves folder out of the way and puts a link to elsewhere in its place. */
        void swapForLink (const juce::File& folder) const
        {
            const auto away = root.getChildFile ("moved away");
            ASSERT_TRUE (away.createDirectory().wasOk());
            ASSERT_TRUE (folder.moveFileTo (away.getNonexistentChildFile (folder.getFileName(), {})));
            ASSERT_TRUE (elsewhere.createSymbolicLink (folder, true));
        }

        const juce::File root { juce::File::createTempFile ("pluginsetup-handles") };
        const juce::File elsewhere { root.getChildFile ("elsewhere") };
        const juce::File dest { root.getChildFile ("dest") };
        const juce::File item { dest.getChildFile ("item") };
        SystemFileSystem fs;
    };
}

//==============================================================================
TEST (FileSystemHandles, NothingIsReachedThroughALinkBelowTheTrustedFolder)
{
    struct Case { const char* name; std::function<bool (Sandbox&)> act; bool succeeds; };

    const Case cases[] =
    {
        { "delete a file through it",      [] (Sandbox& s) { return s.fs.deleteFile (s.item.getChildFile ("sub/x.oskel"), s.dest); },              false },
        { "delete a tree through it",      [] (Sandbox& s) { return s.fs.deleteRecursively (s.item.getChildFile ("sub/deep"), s.dest); },         false },
        { "move a file in through it",     [] (Sandbox& s) { return s.fs.move (s.item.getChildFile ("new.txt"), s.item.getChildFile ("sub/x.oskel"), s.dest); }, false },
        { "move a file out through it",    [] (Sandbox& s) { return s.fs.move (s.item.getChildFile ("sub/x.oskel"), s.item.getChildFile ("taken"), s.dest); },   false },
        { "clear read-only through it",    [] (Sandbox& s) { return s.fs.setReadOnly (s.item.getChildFile ("sub/x.oskel"), false, s.dest); },     false },
        { "clear read-only of the link",   [] (Sandbox& s) { return s.fs.setReadOnly (s.item.getChildFile ("sub"), false, s.dest); },             false },
        { "delete the link as a file",     [] (Sandbox& s) { return s.fs.deleteFile (s.item.getChildFile ("sub"), s.dest); },                     true },
        { "delete the link as a tree",     [] (Sandbox& s) { return s.fs.deleteRecursively (s.item.getChildFile ("sub"), s.dest); },              true },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox s;
        Sandbox::write (s.item.getChildFile ("new.txt"), "ours");
        ASSERT_TRUE (s.elsewhere.createSymbolicLink (s.item.getChildFile ("sub"), true));
        const auto before = s.theirs();

        EXPECT_EQ (c.act (s), c.succeeds);

        EXPECT_EQ (s.theirs(), before);
        EXPECT_EQ (s.item.getChildFile ("sub").isSymbolicLink(), ! c.succeeds) << "a link is removed itself or left";
        EXPECT_TRUE (s.item.getChildFile ("new.txt").existsAsFile());
    }
}

TEST (FileSystemHandles, ATrustedFolderThatIsALinkIsFollowed)
{
    // An administrator's link as the destination (a plug-in folder moved to another disk) works as before.
    Sandbox s;
    Sandbox::write (s.item.getChildFile ("Plates/a.oskel"), "ours");
    const auto linked = s.root.getChildFile ("linked dest");
    ASSERT_TRUE (s.dest.createSymbolicLink (linked, true));
    const auto item = linked.getChildFile ("item");

    const auto before = modeOf (item.getChildFile ("Plates/a.oskel"));
    EXPECT_TRUE (s.fs.setReadOnly (item.getChildFile ("Plates/a.oskel"), true, linked));
    EXPECT_NE (modeOf (item.getChildFile ("Plates/a.oskel")), before);
    EXPECT_TRUE (s.fs.move (item.getChildFile ("Plates/a.oskel"), item.getChildFile ("a.oskel"), linked));
    EXPECT_TRUE (s.fs.deleteFile (item.getChildFile ("a.oskel"), linked));
    EXPECT_TRUE (s.fs.deleteRecursively (item, linked));
    EXPECT_FALSE (s.item.exists());
    EXPECT_TRUE (linked.isSymbolicLink());
}

//==============================================================================
// A held folder swapped for a link (even one the test's own account made, which the walk from
// the root would follow): every kind of change keeps acting in the folder that was held.
TEST (FileSystemHandles, EveryChangeInAHeldFolderStaysInItWhenTheFolderIsSwappedForALink)
{
    struct Case { const char* name; std::function<bool (Sandbox&)> act; bool succeeds; };
    const char data[] = "new";

    const Case cases[] =
    {
        { "create folders",         [] (Sandbox& s) { return s.fs.createDirectory (s.item.getChildFile ("made/deeper")).wasOk(); },  true },
        { "create a new folder",    [] (Sandbox& s) { return s.fs.createNewDirectory (s.item.getChildFile ("fresh")).wasOk(); },     true },
        { "create a private one",   [] (Sandbox& s) { return s.fs.createPrivateDirectory (s.item.getChildFile ("own")).wasOk(); },   true },
        { "write a file",           [&] (Sandbox& s) { return s.fs.writeFile (s.item.getChildFile ("w.txt"), data, 3); },            true },
        { "write a file in pieces", [] (Sandbox& s) { return s.fs.writeFile (s.item.getChildFile ("w.txt"), [] (void*, int) { return 0; }); }, true },
        { "move a file",            [] (Sandbox& s) { return s.fs.move (s.item.getChildFile ("a.txt"), s.item.getChildFile ("dir/a.txt")); }, true },
        { "exchange two entries",   [] (Sandbox& s) { return s.fs.exchange (s.item.getChildFile ("a.txt"), s.item.getChildFile ("dir")); }, JUCE_LINUX != 0 },
        { "delete a file",          [] (Sandbox& s) { return s.fs.deleteFile (s.item.getChildFile ("a.txt")); },                   true },
        { "delete a tree",          [] (Sandbox& s) { return s.fs.deleteRecursively (s.item.getChildFile ("dir")); },              true },
        { "mark read-only",         [] (Sandbox& s) { return s.fs.setReadOnly (s.item.getChildFile ("a.txt"), true); },            true },
        { "make a link",            [] (Sandbox& s) { return s.fs.createSymbolicLink (s.item.getChildFile ("l"), "a.txt", false); }, JUCE_LINUX != 0 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox s;

        for (const auto& where : { s.item, s.elsewhere.getChildFile ("item") })
        {
            Sandbox::write (where.getChildFile ("a.txt"), "a");
            Sandbox::write (where.getChildFile ("dir/z.txt"), "z");
        }

        const auto attempt = s.fs.holdFolder (s.dest, NativeSystem::identityOf (s.dest, true));
        ASSERT_NE (attempt.hold, nullptr) << attempt.problem;
        const auto before = s.theirs();
        s.swapForLink (s.dest);

        EXPECT_EQ (c.act (s), c.succeeds);
        EXPECT_EQ (s.theirs(), before) << "nothing behind the link changed";
    }
}

// Flushes too: what the pass wrote into the held folder is what goes to the disk, not whatever
// lies behind the link now at its name (a file there would not even be found: there is none).
TEST (FileSystemHandles, FlushesFindTheHeldFolderWhenItIsSwappedForALink)
{
    Sandbox s;
    Sandbox::write (s.item.getChildFile ("written.txt"), "ours");
    ASSERT_TRUE (s.elsewhere.getChildFile ("item").createDirectory().wasOk());

    const auto attempt = s.fs.holdFolder (s.dest, NativeSystem::identityOf (s.dest, true));
    ASSERT_NE (attempt.hold, nullptr) << attempt.problem;
    s.swapForLink (s.dest);

    EXPECT_TRUE (s.fs.flushFiles ({ s.item.getChildFile ("written.txt") }));
    EXPECT_TRUE (s.fs.flushFolder (s.item));
    EXPECT_FALSE (s.fs.flushFiles ({ s.item.getChildFile ("written.txt"), s.item.getChildFile ("missing.txt") }));
}

TEST (FileSystemHandles, FolderNotTheOneConfirmedIsNotHeld)
{
    Sandbox s;
    ASSERT_TRUE (s.dest.createDirectory().wasOk());
    const auto confirmed = NativeSystem::identityOf (s.dest, true);
    s.swapForLink (s.dest);

    const auto attempt = s.fs.holdFolder (s.dest, confirmed);
    EXPECT_EQ (attempt.hold, nullptr);
    EXPECT_TRUE (attempt.problem.contains ("moved or replaced")) << attempt.problem;
    EXPECT_NE (s.fs.holdFolder (s.dest, NativeSystem::identityOf (s.dest, true)).hold, nullptr) << "the one it is now";
}

TEST (FileSystemHandles, FolderDeletedAndMadeAgainIsNotTheOneConfirmed)
{
    // Linux hands the freed inode number to the next entry made, often at once: the folder made
    // again in the same place can carry the number of the one confirmed.
    Sandbox s;

    for (int i = 0; i < 5; ++i)
    {
        ASSERT_TRUE (s.dest.getChildFile ("sub").createDirectory().wasOk());
        const auto confirmed = NativeSystem::identityOf (s.dest, true);
        ASSERT_TRUE (s.dest.deleteRecursively());
        ASSERT_TRUE (s.dest.getChildFile ("sub").createDirectory().wasOk());

        EXPECT_NE (NativeSystem::identityOf (s.dest, true), confirmed);
        EXPECT_EQ (s.fs.holdFolder (s.dest, confirmed).hold, nullptr) << "made again, round " << i;
        ASSERT_TRUE (s.dest.deleteRecursively());
    }
}

//==============================================================================
TEST (FileSystemHandles, FolderSwappedForALinkWhileItsTreeIsDeletedLeadsNowhere)
{
    struct Case { const char* name; const char* enteredWhen; const char* swapped; };

    // The moment between finding an entry to be a folder and entering it, and the moment when
    // the walk is inside the folder already.
    const Case cases[] =
    {
        { "the folder about to be entered", "a",      "a" },
        { "the folder being emptied",       "a/deep", "a" },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Sandbox s;
        Sandbox::write (s.item.getChildFile ("a/x.oskel"), "our x");
        Sandbox::write (s.item.getChildFile ("a/deep/y.oskel"), "our y");
        Sandbox::write (s.item.getChildFile ("c.txt"), "our c");
        const auto before = s.theirs();
        const auto when = s.item.getChildFile (c.enteredWhen);
        bool swapped = false;

        NativeSystem::onFolderEntered = [&] (const juce::File& folder)
        {
            if (folder == when && ! std::exchange (swapped, true))
                s.swapForLink (s.item.getChildFile (c.swapped));
        };

        EXPECT_FALSE (s.fs.deleteRecursively (s.item)) << "a link stands where a folder of the tree was";
        NativeSystem::onFolderEntered = nullptr;

        EXPECT_TRUE (swapped);
        EXPECT_EQ (s.theirs(), before);
        EXPECT_FALSE (s.item.getChildFile ("c.txt").exists()) << "the rest of the tree went";
    }
}

#if JUCE_LINUX
//==============================================================================
// A file with a second name, in a folder that others can change, is not the installer's to mark,
// replace, move or delete: the name may be a standard user's, made for someone else's file.
TEST (FileSystemHandles, FileWithASecondNameInAFolderOthersCanChangeIsLeftAlone)
{
    struct Act { const char* name; std::function<bool (SystemFileSystem&, const juce::File& entry)> run; };

    const Act acts[] =
    {
        { "clear read-only", [] (SystemFileSystem& fs, const juce::File& e) { return fs.setReadOnly (e, false); } },
        { "set read-only",   [] (SystemFileSystem& fs, const juce::File& e) { return fs.setReadOnly (e, true); } },
        { "replace it",      [] (SystemFileSystem& fs, const juce::File& e)
                             {
                                 const auto other = e.getSiblingFile ("new");
                                 return other.replaceWithText ("new") && fs.move (other, e);
                             } },
        { "move it away",    [] (SystemFileSystem& fs, const juce::File& e) { return fs.move (e, e.getSiblingFile ("aside")); } },
        { "delete it",       [] (SystemFileSystem& fs, const juce::File& e) { return fs.deleteFile (e); } },
    };

    SystemFileSystem fs;

    for (const mode_t folderMode : { (mode_t) 0777, (mode_t) 0755 })
    {
        for (auto& act : acts)
        {
            SCOPED_TRACE (juce::String (act.name) + juce::String::formatted (", folder %o", (unsigned int) folderMode));
            const auto root = juce::File::createTempFile ("pluginsetup-hardlink");
            const auto folder = root.getChildFile ("shared");
            ASSERT_TRUE (folder.createDirectory().wasOk());
            ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), folderMode), 0);

            const auto theirs = root.getChildFile ("theirs");
            ASSERT_TRUE (theirs.replaceWithText ("their file"));
            ASSERT_EQ (::chmod (theirs.getFullPathName().toRawUTF8(), 0640), 0);
            const auto entry = folder.getChildFile ("Oskel.dll");
            ASSERT_EQ (::link (theirs.getFullPathName().toRawUTF8(), entry.getFullPathName().toRawUTF8()), 0);

            const bool others = folderMode == 0777;
            EXPECT_EQ (act.run (fs, entry), ! others);

            struct stat info {};
            ::stat (theirs.getFullPathName().toRawUTF8(), &info);

            if (others)
            {
                EXPECT_EQ (info.st_mode & 07777, 0640u);
                EXPECT_EQ (info.st_nlink, 2u) << "the second name stays";
                EXPECT_EQ (entry.loadFileAsString(), "their file");
            }

            EXPECT_EQ (theirs.loadFileAsString(), "their file");
            root.deleteRecursively();
        }
    }
}
#endif
