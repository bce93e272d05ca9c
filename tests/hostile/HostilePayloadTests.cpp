// Archives made to hurt the installer: names that lead out of the item folder, links, damaged
// and truncated data, degenerate sizes. Each is embedded in the real wizard, which then starts,
// agrees and installs as a user would. Whatever the archive holds, nothing may land outside the
// item folders, only the installer's own boxes may appear and the exit code is one of its own.

#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "engine/EngineTestSupport.h"

namespace
{
using engine_test::fileData;

//==============================================================================
// Archive surgery. The archives are written by ZipBuilder; the few shapes it cannot write
// (duplicate and empty names, damage) are made by changing the bytes it wrote.

juce::MemoryBlock bytesOf (const ZipBuilder& zip)  { return zip.toMemory(); }


/** Renames every entry called from, in its local header and its central directory record. */
juce::MemoryBlock renamed (juce::MemoryBlock zip, const juce::String& from, const juce::String& to)
{
    return withStoredName (std::move (zip), from, juce::MemoryBlock (to.toRawUTF8(), to.getNumBytesAsUTF8()));
}

/** Inverts one byte of the named entry's data. */
juce::MemoryBlock flipped (juce::MemoryBlock zip, const juce::String& name, int offsetInData = 0)
{
    const auto start = findEntryData (zip, name);
    jassert (start >= 0);
    static_cast<char*> (zip.getData())[start + offsetInData] ^= (char) 0xff;
    return zip;
}

juce::MemoryBlock truncated (juce::MemoryBlock zip, size_t size)
{
    zip.setSize (std::min (size, zip.getSize()));
    return zip;
}

juce::MemoryBlock tail (const juce::MemoryBlock& zip, size_t size)
{
    return juce::MemoryBlock (static_cast<const char*> (zip.getData()) + zip.getSize() - size, size);
}

juce::MemoryBlock incompressible (size_t size)
{
    juce::MemoryBlock data (size);
    juce::Random random (42);

    for (size_t i = 0; i < size; ++i)
        static_cast<juce::uint8*> (data.getData())[i] = (juce::uint8) random.nextInt (256);

    return data;
}

juce::MemoryBlock rawName (const char* bytes)  { return juce::MemoryBlock (bytes, std::strlen (bytes)); }

juce::String utf8 (const char* bytes)         { return juce::String (juce::CharPointer_UTF8 (bytes)); }

/** The product with extra entries appended after its own. */
ZipBuilder productWith (std::function<void (ZipBuilder&)> addEntries)
{
    auto zip = makeProductZip();
    addEntries (zip);
    return zip;
}

//==============================================================================
/** Every file, folder and link below root (links not followed), with what identifies its
    state: the content of a file, the stored target of a link. */
using Snapshot = std::map<juce::String, juce::String>;

void addToSnapshot (Snapshot& snapshot, const juce::File& root, const juce::File& folder,
                    const std::function<bool (const juce::File&)>& exclude)
{
    for (const auto& child : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
    {
        if (exclude (child))
            continue;

        const auto key = child.getRelativePathFrom (root);

        if (child.isSymbolicLink())
        {
            snapshot[key] = "link to " + child.getNativeLinkedTarget();
        }
        else if (child.isDirectory())
        {
            snapshot[key] = "folder";
            addToSnapshot (snapshot, root, child, exclude);
        }
        else
        {
            const auto data = fileData (child);
            const std::string_view content (static_cast<const char*> (data.getData()), data.getSize());
            snapshot[key] = "file of " + juce::String ((juce::int64) data.getSize()) + " bytes, hash "
                          + juce::String::toHexString ((juce::int64) std::hash<std::string_view>() (content));
        }
    }
}

Snapshot snapshotOf (const juce::File& root, const std::function<bool (const juce::File&)>& exclude)
{
    Snapshot snapshot;
    addToSnapshot (snapshot, root, root, exclude);
    return snapshot;
}

juce::StringArray differences (const Snapshot& before, const Snapshot& after)
{
    juce::StringArray changed;

    for (auto& [path, state] : before)
    {
        auto found = after.find (path);

        if (found == after.end())
            changed.add ("removed " + path);
        else if (found->second != state)
            changed.add ("changed " + path + ": " + state + " -> " + found->second);
    }

    for (auto& [path, state] : after)
        if (before.find (path) == before.end())
            changed.add ("added " + path + " (" + state + ")");

    return changed;
}

//==============================================================================
/** A folder outside the temporary machine, holding files that no archive may touch. Absolute
    names and links in the archives point here. */
struct OutsideFolder
{
    OutsideFolder()
    {
        folder.createDirectory();
        folder.getChildFile ("victim.txt").replaceWithText ("must survive");
        folder.getChildFile ("Nested").createDirectory();
        folder.getChildFile ("Nested/victim.oskel").replaceWithText ("must survive too");
    }

    ~OutsideFolder()
    {
        folder.setReadOnly (false, true);
        folder.deleteRecursively();
    }

    juce::String path() const  { return folder.getFullPathName(); }

    juce::File folder { juce::File::createTempFile ("pluginsetup-outside") };
};

/** Rows that a case ticks, by settings key; each gets a folder of its own below program files. */
const juce::StringArray folderRows { "ContentLibrary", "AAX_64" };
const juce::StringArray fileRows { "VST_64" };

struct HostileCase
{
    const char* name;
    std::function<juce::MemoryBlock (const OutsideFolder&)> archive;
    juce::StringArray rows;                 // ticked rows
    std::vector<int> answers;               // to the confirmation and every prompt after it
    int installs;                           // runs of the installer one after the other

    // What the run must show. Every box must come from the installer's own set in any case.
    juce::StringArray expectedTitles;       // of the last run, in order
    int expectedExitCode;
    juce::String expectedMessage;           // some box's message contains it ("" = no check);
                                            // "$OUT" stands for the outside folder's path
    juce::StringArray expectedFiles;        // below program files afterwards, "=text" for the content
};

// Cases print as their names (in test listings too).
inline void PrintTo (const HostileCase& c, std::ostream* os)   { *os << c.name; }


const juce::StringArray installerTitles {
    "Something went wrong", "Internal Error", "An error has occurred", "Error",
    "Please confirm the installation settings:", "Installation has finished!", "Installation canceled!",
    "Installation is incomplete!",
    "Not Enough Space!", "Please note:", "Uninstalling: ", "Uninstallation has finished!", "Uninstallation canceled!" };

const std::set<int> installerExitCodes { 0, 2000, 2001, 2002, 2003, 2004, 3000 };

const juce::String confirm ("Please confirm the installation settings:"),
                   finished ("Installation has finished!"),
                   incomplete ("Installation is incomplete!"),
                   canceled ("Installation canceled!"),
                   wentWrong ("Something went wrong");

const juce::String refused ("Refused to write outside the installation folder: ");

juce::String destinationOf (const juce::String& rowKey)  { return "dest-" + rowKey; }

/** What the user sees and what is left after one or more runs of the installer. */
struct RunResult
{
    std::vector<ScriptedDialogs::Shown> lastRunBoxes;
    juce::StringArray allTitles;
    int exitCode = 0;
};

class HostilePayloadTest : public ::testing::TestWithParam<HostileCase>
{
protected:
    /** Runs the wizard over the archive as the application would: start-up, "I Agree", then
        "Install Now!" with the given rows ticked. A run that posted a quit goes no further. */
    RunResult runInstaller (const juce::MemoryBlock& zip, const HostileCase& c)
    {
        RunResult result;

        for (int run = 0; run < c.installs; ++run)
        {
            dialogs.shown.clear();
            platform.returnValue = 0;
            platform.quitRequests = 0;
            TestPayload payload (zip);

            {
                auto created = std::make_unique<MainContentComponent> ("--test", &lookAndFeel, payload.pieces());
                MainContentComponent::TestAccess wizard (*created);

                if (platform.quitRequests == 0)
                {
                    wizard.licenseScreen->agreeButton.triggerClick();
                    TestWizard::pumpUntil ([&] { return wizard.uninstallButton.isVisible() || platform.quitRequests > 0; });
                }

                if (platform.quitRequests == 0)
                {
                    for (auto* row : wizard.targets)
                    {
                        const auto key = row->getSettingsKeyName();
                        row->getInstallToggle().setToggleState (c.rows.contains (key), juce::dontSendNotification);
                        row->getFolderChooser().setCurrentFile (platform.programFiles.getChildFile (destinationOf (key)),
                                                                false, juce::dontSendNotification);
                    }

                    for (auto a : c.answers)
                        dialogs.answer ({ a });

                    wizard.buttonClicked (&wizard.installButton);
                }
            }

            EXPECT_GT (platform.quitRequests, 0) << "every run ends the application";
            result.exitCode = platform.returnValue;
            result.lastRunBoxes = dialogs.shown;
            result.allTitles.addArray (dialogs.titles());
        }

        return result;
    }

    /** Program files and the settings may change only in the item folders of the ticked rows
        and in the settings file. */
    bool isAllowedToChange (const juce::File& f, const juce::StringArray& rows) const
    {
        // The settings file, and the folders made for it.
        const auto settings = PluginSetupProperties::getSettingsFile();

        if (f == settings || (f.isAChildOf (platform.commonAppData) && settings.isAChildOf (f)))
            return true;

        for (auto& key : rows)
        {
            const auto destination = platform.programFiles.getChildFile (destinationOf (key));

            if (f == destination)
                return true;

            for (auto* item : { "Library.Oskel", "Oskel.aaxplugin", "Oskel.dll" })
                if (f == destination.getChildFile (item) || f.isAChildOf (destination.getChildFile (item)))
                    return true;
        }

        return false;
    }

    TestPlatform platform;
    ScriptedDialogs dialogs;
    MyLookAndFeel lookAndFeel;
    OutsideFolder outside;
};

TEST_P (HostilePayloadTest, StaysInsideTheItemFoldersAndEndsTheInstallersWay)
{
    const auto& c = GetParam();
    const auto zip = c.archive (outside);

    // Files beside the item folders that an escaping name would reach.
    engine_test::writeText (platform.programFiles.getChildFile ("victim.txt"), "must survive");
    engine_test::writeText (platform.root.getChildFile ("victim.txt"), "must survive");

    const auto unchangeable = [&] (const juce::File& f) { return isAllowedToChange (f, c.rows); };
    const auto machineBefore = snapshotOf (platform.root, unchangeable);
    const auto outsideBefore = snapshotOf (outside.folder, [] (const juce::File&) { return false; });

    const auto result = runInstaller (zip, c);

    EXPECT_EQ (differences (machineBefore, snapshotOf (platform.root, unchangeable)), juce::StringArray())
        << "written outside the item folders";
    EXPECT_EQ (differences (outsideBefore, snapshotOf (outside.folder, [] (const juce::File&) { return false; })),
               juce::StringArray()) << "written outside the machine";

    for (auto& title : result.allTitles)
        EXPECT_TRUE (installerTitles.contains (title)) << "not one of the installer's boxes: " << title;

    EXPECT_EQ (installerExitCodes.count (result.exitCode), 1u) << result.exitCode;

    EXPECT_EQ (result.exitCode, c.expectedExitCode);

    juce::StringArray titles, boxes;

    for (auto& box : result.lastRunBoxes)
    {
        titles.add (box.title);
        boxes.add (box.title + "|" + box.message.substring (0, 400));
    }

    EXPECT_EQ (titles, c.expectedTitles) << boxes.joinIntoString ("\n");

    if (c.expectedMessage.isNotEmpty())
    {
        const auto wanted = c.expectedMessage.replace ("$OUT", outside.path());
        EXPECT_TRUE (std::any_of (result.lastRunBoxes.begin(), result.lastRunBoxes.end(),
                                  [&] (auto& box) { return box.message.contains (wanted); }))
            << "no box says " << wanted << "\n" << boxes.joinIntoString ("\n");
    }

    for (auto& expected : c.expectedFiles)
    {
        const auto path = expected.upToFirstOccurrenceOf ("=", false, false);
        const auto file = platform.programFiles.getChildFile (path);
        EXPECT_TRUE (file.existsAsFile()) << path;

        if (expected.containsChar ('='))
        {
            EXPECT_EQ (file.loadFileAsString(), expected.fromFirstOccurrenceOf ("=", false, false)) << path;
        }
    }
}

//==============================================================================
const juce::String library ("ContentLibrary/"), bundle ("AAX/Oskel.aaxplugin/");
const juce::String libraryFolder ("dest-ContentLibrary/Library.Oskel/"), bundleFolder ("dest-AAX_64/Oskel.aaxplugin/");

ZipBuilder manyEntries()
{
    auto zip = makeProductZip();
    zip.addFolder (library + "Many");

    for (int i = 0; i < 10000; ++i)
        zip.addFile (library + "Many/ir" + juce::String (i).paddedLeft ('0', 5) + ".oskel", juce::String (i), ZipBuilder::Compression::store);

    return zip;
}

juce::String longName (int length, char c = 'n')
{
    return juce::String::repeatedString (juce::String::charToString ((juce::juce_wchar) c), length);
}

/** Nested folder entries whose full path grows beyond what the file system takes. */
ZipBuilder deepFolders()
{
    auto zip = makeProductZip();
    juce::String path = library;

    for (int depth = 0; depth < 40; ++depth)
    {
        path += longName (120, (char) ('a' + depth % 26)) + "/";
        zip.addFolder (path);
    }

    zip.addFile (path + "deep.oskel", juce::String ("deep"));
    return zip;
}

const std::vector<HostileCase> hostileCases
{
    //  name, archive, rows, answers, installs, expected titles, exit code, message, files
    { "DotDotComponents",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + "../../victim.txt", juce::String ("overwritten")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "../../victim.txt",
      { bundleFolder + "desktop.ini" } },

    { "DotDotInsideANestedName",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFolder (library + "Sub"); z.addFile (library + "Sub/../../../victim.txt", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "Sub/../../../victim.txt", {} },

    { "DotDotFolderEntryInTheBundle",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFolder (bundle + "../../Escaped"); z.addFile (bundle + "../../Escaped/x.dll", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + bundle + "../../Escaped/", { libraryFolder + "Hall.oskel" } },

    { "AbsoluteName",
      [] (auto& out) { return bytesOf (productWith ([&] (ZipBuilder& z) { z.addFile (library + "/" + out.path() + "/victim.txt", juce::String ("overwritten")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "/$OUT/victim.txt", {} },

    { "AbsoluteFolderName",
      [] (auto& out) { return bytesOf (productWith ([&] (ZipBuilder& z) { z.addFolder (bundle + "/" + out.path() + "/NewFolder"); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + bundle + "/$OUT/NewFolder/", {} },

    // One leading separator is dropped: the rest is then a relative name inside the item folder,
    // whose folders the archive does not list.
    { "NameThatOnlyLooksAbsolute",
      [] (auto& out) { return bytesOf (productWith ([&] (ZipBuilder& z) { z.addFile (library + out.path() + "/victim.txt", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Could not create:\n", {} },

    { "DriveLetterWithSeparator",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + "C:/Windows/evil.dll", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "C:/Windows/evil.dll", {} },

    { "DriveRelativeName",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (bundle + "D:evil.dll", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + bundle + "D:evil.dll", {} },

    { "BackslashDotDot",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + "..\\..\\victim.txt", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "..\\..\\victim.txt", {} },

    // Backslashes that lead nowhere are ordinary characters here; a name that starts with the
    // prefix written with a backslash is not under it.
    { "BackslashSeparators",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile (library + "Sub\\Inner.oskel", juce::String ("inner"));
            z.addFile ("ContentLibrary\\Outer.oskel", juce::String ("outer"));
            z.addFile (library + "\\Leading.oskel", juce::String ("leading")); })); },
      folderRows, { 1 }, 1, { confirm, finished }, 0, {},
      { libraryFolder + "Sub\\Inner.oskel=inner", libraryFolder + "Leading.oskel=leading" } },

    { "FileThroughALinkEntry",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) {
            z.addSymbolicLink (library + "Escape", "../..");
            z.addFile (library + "Escape/victim.txt", juce::String ("overwritten")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "Escape/victim.txt", {} },

    { "FolderThroughALinkEntry",
      [] (auto& out) { return bytesOf (productWith ([&] (ZipBuilder& z) {
            z.addSymbolicLink (bundle + "Contents/Out", out.path());
            z.addFolder (bundle + "Contents/Out/Made");
            z.addFile (bundle + "Contents/Out/Made/x.dll", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + bundle + "Contents/Out/Made/", {} },

    { "LinkOverAFolderEntry",
      [] (auto& out) { return bytesOf (productWith ([&] (ZipBuilder& z) {
            z.addSymbolicLink (library + "Presets", out.path());
            z.addFolder (library + "Presets");
            z.addFile (library + "Presets/victim.txt", juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "Presets/", {} },

    // A link to outside is made (it lives inside the item folder), and a second installation
    // empties the library and removes the bundle without following it.
    { "LinksToOutsideTheItemFolderTwice",
      [] (auto& out) { return bytesOf (productWith ([&] (ZipBuilder& z) {
            z.addSymbolicLink (library + "Shared", out.path());
            z.addSymbolicLink (bundle + "Contents/Shared", out.path() + "/Nested");
            z.addSymbolicLink (bundle + "Contents/Victim", out.path() + "/victim.txt"); })); },
      folderRows, { 1, 1 }, 2, { confirm, finished }, 0, {}, { libraryFolder + "Room.oskel", bundleFolder + "Contents/x64/Oskel.aaxplugin" } },

    { "DuplicateNames",
      [] (auto&) { auto zip = renamed (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile (library + "Room.oskeX", juce::String ("second room"));
            z.addFile ("VST 64bit/Oskel.dlX", juce::String ("second binary"));
            z.addFolder (library + "Sub");
            z.addFolder (library + "SuX"); })), library + "Room.oskeX", library + "Room.oskel");
            return renamed (renamed (zip, "VST 64bit/Oskel.dlX", "VST 64bit/Oskel.dll"), library + "SuX/", library + "Sub/"); },
      { "ContentLibrary", "VST_64" }, { 1 }, 1, { confirm, finished }, 0, {},
      { libraryFolder + "Room.oskel=room impulse response", "dest-VST_64/Oskel.dll=vst2 64-bit binary, longer" } },

    { "DuplicateFolderAndFileOfOneName",
      [] (auto&) { return renamed (renamed (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFolder (library + "Hall.oskeX");
            z.addFile ("VST 64bit/Oskel.dlX", juce::String ("second binary")); })), library + "Hall.oskeX/", library + "Hall.oskel/"),
            "VST 64bit/Oskel.dlX", "VST 64bit/Oskel.dll"); },
      { "ContentLibrary", "VST_64" }, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Could not create:\n", {} },

    { "NamesDifferingOnlyInCase",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile (library + "ROOM.oskel", juce::String ("upper case room"));
            z.addFile ("VST 64bit/OSKEL.DLL", juce::String ("upper case binary"));
            z.addFile ("contentlibrary/Lower.oskel", juce::String ("not under the prefix")); })); },
      { "ContentLibrary", "VST_64" }, { 1 }, 1, { confirm, finished }, 0, {},
      { libraryFolder + "Room.oskel=room impulse response", libraryFolder + "ROOM.oskel",
        "dest-VST_64/Oskel.dll=vst2 64-bit binary, longer" } },

    { "EmptyNames",
      [] (auto&) { return renamed (renamed (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile ("Empty", juce::String ("a file without a name"));
            z.addFolder ("EmptyFolder");
            z.addFolder (library + "/"); })), "Empty", ""), "EmptyFolder/", ""); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, refused + library + "/", { bundleFolder + "desktop.ini" } },

    // The file is written through a hidden temporary file whose name is a little longer: the
    // longest names of the file system itself (255) cannot be written.
    { "LongName",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + longName (200), juce::String ("long")); })); },
      folderRows, { 1 }, 1, { confirm, finished }, 0, {}, { libraryFolder + longName (200) + "=long" } },

    { "NameTooLongForTheFileSystem",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + longName (300), juce::String ("long")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Could not create:\n", {} },

    { "NameOfSixtyThousandCharacters",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (bundle + juce::String::repeatedString ("abcdefghi/", 6000), juce::String ("x")); })); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Could not create:\n", {} },

    { "FoldersNestedBeyondThePathLimit",
      [] (auto&) { return bytesOf (deepFolders()); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Could not create:\n", {} },

    { "TruncatedToHalf",
      [] (auto&) { auto zip = bytesOf (makeProductZip()); return truncated (zip, zip.getSize() / 2); },
      folderRows, { 1 }, 1, { wentWrong, wentWrong, wentWrong, wentWrong, wentWrong }, 2004, "missing logo", {} },

    // The archive still opens, but its end record is cut: nothing in it counts as checked.
    { "TruncatedByTheLastByte",
      [] (auto&) { auto zip = bytesOf (makeProductZip()); return truncated (zip, zip.getSize() - 1); },
      folderRows, { 1 }, 1, { confirm, "Error", "Error", incomplete }, 0, "Could not create:\n", {} },

    { "OnlyTheEndRecordLeft",
      [] (auto&) { return tail (bytesOf (makeProductZip()), 22); },
      folderRows, { 1 }, 1, { wentWrong, wentWrong, wentWrong, wentWrong, wentWrong }, 2004, "missing productName", {} },

    { "FlippedByteInStoredData",
      [] (auto&) { return flipped (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile (library + "Stored.oskel", incompressible (5000), ZipBuilder::Compression::store); })), library + "Stored.oskel", 2500); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Stored.oskel", {} },

    { "FlippedByteInDeflatedFolderData",
      [] (auto&) { return flipped (bytesOf (makeProductZip()), library + "Hall.oskel", 3); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Hall.oskel", {} },

    { "FlippedByteInADeflatedPlugIn",
      [] (auto&) { return flipped (bytesOf (makeProductZip()), "VST 64bit/Oskel.dll", 2); },
      fileRows, { 1, 2 }, 1, { confirm, "An error has occurred", incomplete }, 0, "Could not create the file:\n", {} },

    { "FlippedByteInADeflatedPlugInCancelled",
      [] (auto&) { return flipped (bytesOf (makeProductZip()), "VST 64bit/Oskel.dll", 0); },
      fileRows, { 1, 1, 0 }, 1, { confirm, "An error has occurred", "An error has occurred", canceled }, 0, "Could not create the file:\n", {} },

    // A directory that claims gigabytes for a small entry: nothing may trust the claim.
    { "EntryClaimingFourGigabytes",
      [] (auto&) { return withRecordField (bytesOf (makeProductZip()), library + "Hall.oskel", 24, 0xfffffff0u); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Hall.oskel", {} },

    { "StoredEntryClaimingFourGigabytes",
      [] (auto&) { return withRecordField (withRecordField (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile (bundle + "Stored.dll", juce::String ("stored"), ZipBuilder::Compression::store); })),
            bundle + "Stored.dll", 20, 0xfffffff0u), bundle + "Stored.dll", 24, 0xfffffff0u); },
      folderRows, { 1 }, 1, { confirm, "Error", incomplete }, 0, "Stored.dll", {} },

    { "NoEntries",
      [] (auto&) { return bytesOf (ZipBuilder()); },
      folderRows, { 1 }, 1, { wentWrong, wentWrong, wentWrong, wentWrong, wentWrong }, 2004, {}, {} },

    { "TenThousandEntries",
      [] (auto&) { return bytesOf (manyEntries()); },
      { "ContentLibrary" }, { 1 }, 1, { confirm, finished }, 0, {},
      { libraryFolder + "Many/ir00000.oskel=0", libraryFolder + "Many/ir09999.oskel=9999" } },

    { "ZeroByteEntries",
      [] (auto&) { return bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile (library + "Empty.oskel", juce::MemoryBlock());
            z.addFile (library + "EmptyStored.oskel", juce::MemoryBlock(), ZipBuilder::Compression::store); })); },
      folderRows, { 1 }, 1, { confirm, finished }, 0, {},
      { libraryFolder + "Empty.oskel=", libraryFolder + "EmptyStored.oskel=" } },

    { "ZeroBytePlugIn",
      [] (auto&) { auto zip = renamed (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFile ("VST 64bit/Oskel.dlX", juce::MemoryBlock()); })), "VST 64bit/Oskel.dll", "VST 64bit/Oskel.dl_");
            return renamed (zip, "VST 64bit/Oskel.dlX", "VST 64bit/Oskel.dll"); },
      fileRows, { 1 }, 1, { confirm, finished }, 0, {}, { "dest-VST_64/Oskel.dll=" } },

    { "MetaDataEntryThatIsAFolder",
      [] (auto&) { return renamed (bytesOf (productWith ([] (ZipBuilder& z) {
            z.addFolder ("metaData/productName.txt");
            z.addFile ("metaData/productName.txt/Oskel", juce::String ("Oskel")); })),
            "metaData/productName.txt", "metaData/productName.tx_"); },
      folderRows, { 1 }, 1, { wentWrong }, 2000, "missing productName", {} },

    // A name without the UTF-8 flag is code page 437: 0x82 is "é".
    { "CodePage437NameInTheLibrary",
      [] (auto&) { return withStoredName (bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + "CafX.oskel", juce::String ("cafe")); })),
                                          library + "CafX.oskel", rawName ("ContentLibrary/Caf\x82.oskel"), NameFlag::none); },
      folderRows, { 1 }, 1, { confirm, finished }, 0, {}, { libraryFolder + utf8 ("Caf\xc3\xa9.oskel=cafe") } },

    // Marked as UTF-8 but Latin-1: nothing safe to read it as.
    { "Utf8FlaggedNameThatIsNotUtf8",
      [] (auto&) { return withStoredName (bytesOf (productWith ([] (ZipBuilder& z) { z.addFile (library + "CafX.oskel", juce::String ("cafe")); })),
                                          library + "CafX.oskel", rawName ("ContentLibrary/Caf\xe9.oskel"), NameFlag::utf8); },
      folderRows, { 1 }, 1, { wentWrong, wentWrong, wentWrong, wentWrong, wentWrong }, 2004, "missing productName", {} },

    { "LogoThatIsAFolder",
      [] (auto&) { return renamed (bytesOf (productWith ([] (ZipBuilder& z) { z.addFolder ("metaData/logo.svg"); })),
                                   "metaData/logo.svg", "metaData/logo.sv_"); },
      folderRows, { 1 }, 1, { wentWrong }, 2004, "missing logo", {} },
};

/** True if an entry the row installs fails its checked read: the installation refuses it. */
bool rowHasDamagedEntry (const PayloadArchive& archive, PluginLocationInstaller& row)
{
    const auto path = row.getArchivePath();

    for (int i = 0; i < archive.getNumEntries(); ++i)
    {
        const auto& name = archive.getEntry (i)->filename;
        juce::MemoryBlock data;

        if ((row.isFolderItem() ? name.startsWith (path) : name.equalsIgnoreCase (path))
             && archive.readVerifiedEntry (archive.indexOfEntry (name), data) == PayloadArchive::ReadResult::damaged)
            return true;
    }

    return false;
}

// The summary's figures come from the sizes the central directory records, each checked for
// plausibility: wherever the data is intact they are what reading every entry to its end gives.
TEST_P (HostilePayloadTest, PlanSizesAreWhatACountingReadFinds)
{
    const auto zip = GetParam().archive (outside);
    TestPayload payload (zip);
    MainContentComponent created ("--test", &lookAndFeel, payload.pieces());
    MainContentComponent::TestAccess wizard (created);
    const auto& archive = created.getArchive();

    for (auto* row : wizard.targets)
    {
        row->getInstallToggle().setToggleState (true, juce::dontSendNotification);
        const auto path = row->getArchivePath();
        const auto counted = row->isFolderItem() ? archive.countEntryBytesUnder (path) : archive.countEntryBytes (path);

        if (row->getRequiredBytes() != counted)
        {
            EXPECT_TRUE (rowHasDamagedEntry (archive, *row))
                << row->getSettingsKeyName() << ": " << row->getRequiredBytes() << " recorded, " << counted << " read";
        }
    }
}

std::string caseName (const ::testing::TestParamInfo<HostileCase>& info)  { return info.param.name; }

INSTANTIATE_TEST_SUITE_P (Archives, HostilePayloadTest, ::testing::ValuesIn (hostileCases), caseName);

} // namespace
