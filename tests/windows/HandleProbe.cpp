// The file system's handles with Windows' own answers, run under Wine by tests/windows/handles.sh:
// deletion by disposition, read-only entries, renames and attributes set through handles, and a
// folder that cannot be renamed away while it is emptied; where the system can make symbolic
// links, a tree holding a file link and a folder link to someone else's files as well (Wine 8
// cannot: its CreateSymbolicLinkW makes nothing, and it shows a Unix link as what it leads to).
// A held folder renamed away keeps every change made through the hold; access lists as Windows
// writes them are judged as the installer judges a folder's. One line per check; the exit code is
// the number of checks that failed.
#include "platform/FileSystem.h"
#include "platform/NativeFolders.h"
#include "platform/Platform.h"

#include <windows.h>
#include <sddl.h>
#include <cstdio>

namespace
{
    int failures = 0;

    void check (bool ok, const char* what)
    {
        std::printf ("%s: %s\n", ok ? "ok" : "FAIL", what);
        failures += ok ? 0 : 1;
    }

    bool write (const juce::File& f, const juce::String& text)
    {
        return f.getParentDirectory().createDirectory().wasOk() && f.replaceWithText (text);
    }

    bool isLink (const juce::File& f)
    {
        const auto attributes = GetFileAttributesW (f.getFullPathName().toWideCharPointer());
        return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }

    /** A tree with a read-only file, replaced and deleted through handles. */
    void checkPlainEntries (SystemFileSystem& fs, const juce::File& dest)
    {
        const auto item = dest.getChildFile ("item");
        const auto readOnly = item.getChildFile ("sub\\ro.oskel");
        check (write (item.getChildFile ("a.oskel"), "new") && write (item.getChildFile ("b.oskel"), "old")
                 && write (readOnly, "ours"),
               "a tree is made");

        check (fs.setReadOnly (readOnly, true, dest) && ! readOnly.hasWriteAccess(), "the read-only attribute is set on a handle");
        check (fs.move (item.getChildFile ("a.oskel"), item.getChildFile ("b.oskel"), dest)
                 && item.getChildFile ("b.oskel").loadFileAsString() == "new" && ! item.getChildFile ("a.oskel").exists(),
               "a rename relative to the folder's handle replaces the file there");
        check (! fs.move (item.getChildFile ("b.oskel"), item.getChildFile ("sub"), dest) && item.getChildFile ("b.oskel").existsAsFile(),
               "a folder is never replaced");
        check (! fs.deleteFile (item.getChildFile ("sub"), dest), "a folder with something in it is not deleted as a file");
        check (fs.deleteFile (item.getChildFile ("missing"), dest), "nothing there counts as deleted");
        check (! fs.deleteRecursively (item, dest) && readOnly.existsAsFile() && ! item.getChildFile ("b.oskel").exists(),
               "a read-only file stays in a tree, and the tree is not reported deleted");
        check (fs.setReadOnly (readOnly, false, dest) && fs.deleteRecursively (item, dest) && ! item.exists(),
               "once it is writable the tree goes");

        // Someone tries to rename a folder away once the walk has it open: its handle shares no
        // deletion, so the rename is refused.
        const auto other = dest.getChildFile ("other");
        const auto sub = other.getChildFile ("sub");
        check (write (sub.getChildFile ("b.oskel"), "ours"), "a second tree is made");
        bool entered = false, renamed = false;

        NativeSystem::onFolderEntered = [&] (const juce::File& folder)
        {
            if (folder != sub)
                return;

            entered = true;
            renamed = MoveFileExW (sub.getFullPathName().toWideCharPointer(),
                                   dest.getChildFile ("moved away").getFullPathName().toWideCharPointer(), 0) != 0;
        };

        const bool deleted = fs.deleteRecursively (other, dest);
        NativeSystem::onFolderEntered = nullptr;
        check (entered && ! renamed && deleted && ! other.exists(), "a folder being emptied cannot be renamed away");
    }

    /** A held folder renamed away, and a new folder made at its name: everything made through the
        hold lands in the folder held, nothing in the new one; the new one is not the folder whose
        identity was confirmed. */
    void checkHeldFolder (SystemFileSystem& fs, const juce::File& dest)
    {
        const auto held = dest.getChildFile ("held");
        const auto away = dest.getChildFile ("held away");
        const char data[] = "new";
        check (held.createDirectory().wasOk(), "a folder to hold is made");

        const auto confirmed = NativeSystem::identityOf (held, true);
        auto attempt = fs.holdFolder (held, confirmed);
        check (attempt.hold != nullptr, "the folder confirmed is held");
        check (fs.writeFile (held.getChildFile ("a.oskel"), data, 3) && held.getChildFile ("a.oskel").existsAsFile(),
               "a file is created relative to the hold");

        check (MoveFileExW (held.getFullPathName().toWideCharPointer(), away.getFullPathName().toWideCharPointer(), 0) != 0
                 && held.createDirectory().wasOk(),
               "the held folder is renamed away and another made at its name");
        check (fs.writeFile (held.getChildFile ("b.oskel"), data, 3), "a file is written relative to the hold");
        check (fs.createNewDirectory (held.getChildFile ("new")).wasOk(), "a folder is created relative to the hold");
        check (fs.createPrivateDirectory (held.getChildFile ("own")).wasOk(), "a private folder is created relative to the hold");
        // Wine renames and sets attributes by the paths it recorded when the handles were opened,
        // which the folder's own rename has made stale: there both are refused. Windows acts on
        // the handles. Either way nothing reaches the folder now at the name.
        const bool marked = fs.setReadOnly (held.getChildFile ("b.oskel"), true);
        check (marked ? ! away.getChildFile ("b.oskel").hasWriteAccess() : away.getChildFile ("b.oskel").hasWriteAccess(),
               marked ? "a file is marked read-only relative to the hold"
                      : "an attribute change the system cannot make relative to the hold is refused");

        const bool renamed = fs.move (held.getChildFile ("a.oskel"), held.getChildFile ("c.oskel"));
        check (renamed ? away.getChildFile ("c.oskel").existsAsFile() && ! away.getChildFile ("a.oskel").exists()
                       : away.getChildFile ("a.oskel").existsAsFile(),
               renamed ? "a file is renamed relative to the hold" : "a rename the system cannot make relative to the hold is refused");
        check (away.getChildFile ("b.oskel").existsAsFile() && away.getChildFile ("new").isDirectory()
                 && away.getChildFile ("own").isDirectory()
                 && held.getNumberOfChildFiles (juce::File::findFilesAndDirectories) == 0,
               "they all land in the folder held, none in the one now at its name");
        fs.setReadOnly (held.getChildFile ("b.oskel"), false);

        attempt.hold.reset();
        const auto again = fs.holdFolder (held, confirmed);
        check (again.hold == nullptr && again.problem.isNotEmpty(), "the folder now at the name is not the one confirmed");
    }

    /** Links to someone else's files in a tree: never followed, removed as the links they are.
        False when the system made no link to test with. */
    bool checkLinks (SystemFileSystem& fs, const juce::File& dest, const juce::File& elsewhere)
    {
        const auto item = dest.getChildFile ("item");
        const auto theirX = elsewhere.getChildFile ("x.oskel");
        const auto throughLink = item.getChildFile ("folder link");
        check (write (theirX, "their x") && write (elsewhere.getChildFile ("deep\\y.oskel"), "their y")
                 && fs.setReadOnly (theirX, true) && write (item.getChildFile ("a.oskel"), "ours"),
               "someone else's files are made");

        if (! NativeSystem::createSymbolicLink (item.getChildFile ("file link"), theirX.getFullPathName(), false)
             || ! NativeSystem::createSymbolicLink (throughLink, elsewhere.getFullPathName(), true)
             || ! isLink (throughLink))
        {
            std::printf ("SKIPPED: links: this system made no symbolic link\n");
            return false;
        }

        const auto theirsIntact = [&]
        {
            return theirX.loadFileAsString() == "their x" && ! theirX.hasWriteAccess()
                && elsewhere.getChildFile ("deep\\y.oskel").loadFileAsString() == "their y";
        };

        check (! fs.deleteFile (throughLink.getChildFile ("x.oskel"), dest), "no file is deleted through a folder link");
        check (! fs.deleteRecursively (throughLink.getChildFile ("deep"), dest), "no tree is deleted through a folder link");
        check (! fs.move (item.getChildFile ("a.oskel"), throughLink.getChildFile ("x.oskel"), dest), "nothing is moved in through a folder link");
        check (! fs.setReadOnly (throughLink.getChildFile ("x.oskel"), false, dest), "no attribute is changed through a folder link");
        check (! fs.setReadOnly (throughLink, false, dest), "nor on the link itself");
        check (fs.move (item.getChildFile ("a.oskel"), item.getChildFile ("file link"), dest)
                 && ! isLink (item.getChildFile ("file link")) && item.getChildFile ("file link").loadFileAsString() == "ours",
               "a file moved over a file link replaces the link");
        check (fs.deleteRecursively (item, dest) && ! item.exists(), "the tree goes, links and all");
        check (theirsIntact(), "nothing behind the links changed");
        fs.setReadOnly (theirX, false);
        return true;
    }
}

/** "plain" or "links": one group of checks. Exits 77 when the links group could make no link. */
/** Access lists as Windows writes them, parsed from their text by Windows itself and judged
    as the installer judges a folder's (Wine keeps no access list on a folder to read back). */
void checkAccessLists()
{
    struct Case { const char* what; const wchar_t* sddl; bool othersMayAdd; bool othersMayChange; };

    const Case cases[] =
    {
        { "ProgramData itself: Users may add entries, nothing more",
          L"O:SYG:SYD:PAI(A;OICIIO;FA;;;CO)(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)(A;CI;0x116;;;BU)", true, false },
        { "a folder Explorer made in ProgramData: Users may add entries to it",
          L"O:BAG:SYD:AI(A;OICIIOID;FA;;;CO)(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)(A;CIID;0x116;;;BU)", false, true },
        { "a folder this installer made",
          L"O:BAG:SYD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)", false, false },
        { "TrustedInstaller's and the owner's rights are the administrators'",
          L"O:BAG:SYD:P(A;;FA;;;S-1-5-80-956008885-3418522649-1035866216-45942247-2183106153)(A;;FA;;;OW)(A;;FR;;;WD)", false, false },
        { "a shared drive's subfolder: Authenticated Users may modify",
          L"O:BAG:SYD:AI(A;OICIID;FA;;;BA)(A;OICIID;FA;;;SY)(A;OICIID;0x1301bf;;;AU)", false, true },
        { "Everyone may change its access list", L"O:BAG:SYD:(A;;FA;;;BA)(A;;WD;;;WD)", true, true },
        { "Users may write, generically", L"O:BAG:SYD:(A;;FA;;;BA)(A;;GW;;;BU)", false, true },
        { "no access list at all", L"O:BAG:SY", false, true },
    };

    for (const auto& c : cases)
    {
        PSECURITY_DESCRIPTOR descriptor = nullptr;

        if (! ConvertStringSecurityDescriptorToSecurityDescriptorW (c.sddl, SDDL_REVISION_1, &descriptor, nullptr))
        {
            check (false, c.what);
            continue;
        }

        check (NativeSystem::letsOthersChange (descriptor, c.othersMayAdd) == c.othersMayChange, c.what);
        LocalFree (descriptor);
    }
}

int main (int argc, char** argv)
{
    const juce::String group (argc > 1 ? argv[1] : "");
    const auto root = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("pluginsetup-handles", {});
    SystemFileSystem fs;
    bool linksMade = true;

    if (group == "plain")
    {
        checkPlainEntries (fs, root.getChildFile ("plain"));
        checkHeldFolder (fs, root.getChildFile ("held"));
        checkAccessLists();
    }
    else if (group == "links")
        linksMade = checkLinks (fs, root.getChildFile ("links"), root.getChildFile ("elsewhere"));
    else
        check (false, "a group of checks is named: plain or links");

    fs.deleteRecursively (root);
    return failures != 0 ? 1 : (linksMade ? 0 : 77);
}
