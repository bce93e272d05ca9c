// The install step against a file system that gets in its way: things of the wrong kind where
// the destination or the item should be, folders and items marked read-only (for a process that
// obeys the attribute), a library holding the user's own files, and a disk that fills up while
// a file is written.

#include "targets/RowEngineSupport.h"

#if JUCE_LINUX
 #include <sched.h>
 #include <sys/mount.h>
 #include <cerrno>
 #include <cstring>
#endif

using namespace engine_test;

namespace
{
const juce::String createFilePrompt ("Could not create the file:\n"),
                   createFolderPrompt ("Could not create the directory:\n");

enum class Kind { vst64, library, aax };

std::unique_ptr<PluginLocationInstaller> makeRowOf (Kind kind, TestOwner& owner, const juce::File& destination)
{
    std::unique_ptr<PluginLocationInstaller> row;

    switch (kind)
    {
        case Kind::vst64:   row = owner.make<PlugLocationInstallerVST_64>(); break;
        case Kind::library: row = owner.make<LibraryInstaller>(); break;
        case Kind::aax:     row = owner.make<PlugLocationInstallerAAX_64>(); break;
    }

    row->getFolderChooser().setCurrentFile (destination, false, juce::dontSendNotification);
    return row;
}

/** Hidden temporary files that a write left behind in folder. */
juce::StringArray leftoverTemporaryFiles (const juce::File& folder)
{
    juce::StringArray names;

    for (const auto& f : folder.findChildFiles (juce::File::findFiles, false, ".*"))
        names.add (f.getFileName());

    return names;
}

//==============================================================================
struct FaultCase
{
    const char* name;
    Kind kind;
    bool obeyPermissions;                                   // run as a process the read-only attribute stops
    std::function<void (const juce::File& destination)> arrange;
    std::vector<int> answers;                               // to the prompts, in order
    std::function<void (const juce::File& destination)> whilePrompting;     // what the user fixes while a prompt is open

    bool expectedResult;
    juce::StringArray expectedPrompts;                      // beginnings of the prompt messages, after "Please close..."
    std::function<void (const juce::File& destination, const PayloadArchive&)> verify;
};

// Cases print as their names (in test listings too).
inline void PrintTo (const FaultCase& c, std::ostream* os)   { *os << c.name; }


void expectPluginFromArchive (const juce::File& dest, const PayloadArchive& archive)
{
    EXPECT_EQ (fileData (dest.getChildFile ("Oskel.dll")), entryData (archive, "VST 64bit/Oskel.dll"));
}

const std::vector<FaultCase> faultCases
{
    { "destination is a file, cancelled", Kind::vst64, false,
      [] (auto& dest) { writeText (dest, "a file where the folder should be"); },
      { 0 }, nullptr,
      false, { createFolderPrompt },
      [] (auto& dest, auto&) { EXPECT_EQ (dest.loadFileAsString(), "a file where the folder should be"); } },

    { "destination is a file, ignored", Kind::vst64, false,
      [] (auto& dest) { writeText (dest, "a file where the folder should be"); },
      { 2, 2 }, nullptr,
      true, { createFolderPrompt, createFilePrompt },
      [] (auto& dest, auto&) { EXPECT_EQ (dest.loadFileAsString(), "a file where the folder should be"); } },

    { "destination is a file the user moves away", Kind::library, false,
      [] (auto& dest) { writeText (dest, "a file where the folder should be"); },
      { 1 }, [] (auto& dest) { dest.moveFileTo (dest.getSiblingFile ("moved away")); },
      true, { createFolderPrompt },
      [] (auto& dest, auto& archive) {
          expectFolderMatchesArchive (archive, "ContentLibrary/", dest.getChildFile ("Library.Oskel"));
          EXPECT_EQ (dest.getSiblingFile ("moved away").loadFileAsString(), "a file where the folder should be"); } },

    { "destination folder read-only, freed at the prompt", Kind::vst64, true,
      [] (auto& dest) { dest.createDirectory(); dest.setReadOnly (true, false); },
      { 1 }, [] (auto& dest) { dest.setReadOnly (false, false); },
      true, { createFilePrompt },
      [] (auto& dest, auto& archive) {
          expectPluginFromArchive (dest, archive);
          EXPECT_EQ (leftoverTemporaryFiles (dest), juce::StringArray()); } },

    { "destination folder read-only, ignored", Kind::vst64, true,
      [] (auto& dest) { dest.createDirectory(); dest.setReadOnly (true, false); },
      { 1, 2 }, nullptr,
      true, { createFilePrompt, createFilePrompt },
      [] (auto& dest, auto&) {
          EXPECT_FALSE (dest.getChildFile ("Oskel.dll").exists());
          EXPECT_EQ (leftoverTemporaryFiles (dest), juce::StringArray()); } },

    { "read-only plug-in file", Kind::vst64, true,
      [] (auto& dest) { writeText (dest.getChildFile ("Oskel.dll"), "old build"); dest.getChildFile ("Oskel.dll").setReadOnly (true, false); },
      {}, nullptr,
      true, {},
      expectPluginFromArchive },

    // The library an earlier installation left read-only, with the user's own files in it: they
    // stay, and the payload's files are written anew.
    { "read-only library with the user's files", Kind::library, true,
      [] (auto& dest) {
          const auto library = dest.getChildFile ("Library.Oskel");
          writeText (library.getChildFile ("Room.oskel"), "old room");
          writeText (library.getChildFile ("Retired.oskel"), "no longer shipped");
          writeText (library.getChildFile ("My Room.wav"), "the user's own recording");
          writeText (library.getChildFile ("Mine/settings.xml"), "<user/>");
          library.setReadOnly (true, true); },
      {}, nullptr,
      true, {},
      [] (auto& dest, auto& archive) {
          const auto library = dest.getChildFile ("Library.Oskel");
          EXPECT_EQ (library.getChildFile ("My Room.wav").loadFileAsString(), "the user's own recording");
          EXPECT_EQ (library.getChildFile ("Mine/settings.xml").loadFileAsString(), "<user/>");
          EXPECT_FALSE (library.getChildFile ("Retired.oskel").exists());
          EXPECT_EQ (fileData (library.getChildFile ("Room.oskel")), entryData (archive, "ContentLibrary/Room.oskel"));
          EXPECT_EQ (filesBelow (library), (juce::StringArray { "Hall.oskel", "Mine/settings.xml", "My Room.wav",
                                                                "Old.oskel_relocated", "ReadMe.txt", "Room.oskel" }));
          EXPECT_TRUE (isMarkedReadOnly (library)); } },

    { "library item replaced by a file", Kind::library, false,
      [] (auto& dest) { writeText (dest.getChildFile ("Library.Oskel"), "a file of the item's name"); },
      {}, nullptr,
      true, {},
      [] (auto& dest, auto& archive) { expectFolderMatchesArchive (archive, "ContentLibrary/", dest.getChildFile ("Library.Oskel")); } },

    { "bundle item replaced by a file", Kind::aax, false,
      [] (auto& dest) { writeText (dest.getChildFile ("Oskel.aaxplugin"), "a file of the item's name"); },
      {}, nullptr,
      true, {},
      [] (auto& dest, auto& archive) { expectFolderMatchesArchive (archive, "AAX/Oskel.aaxplugin/", dest.getChildFile ("Oskel.aaxplugin")); } },

};

class FileSystemFaultTest : public EngineFixture,
                            public ::testing::WithParamInterface<FaultCase>
{
};

TEST_P (FileSystemFaultTest, InstallStepCopesAndKeepsWhatItMust)
{
    const auto& c = GetParam();
    const auto dest = platform.programFiles.getChildFile ("Wendral");
    auto row = makeRowOf (c.kind, *owner, dest);
    c.arrange (dest);

    scriptAnswers (dialogs, c.answers);

    if (c.whilePrompting != nullptr)
        dialogs.onShow = [&] (const ScriptedDialogs::Shown&) { c.whilePrompting (dest); };

    bool result = false;
    {
        // The read-only attribute as Windows keeps it: nothing marked so is deleted or replaced.
        FaultyFileSystem windowsAttributes;
        windowsAttributes.readOnlyBlocks = true;
        std::unique_ptr<ScopedOrdinaryPermissions> ordinary;

        if (c.obeyPermissions)
        {
            ordinary = std::make_unique<ScopedOrdinaryPermissions>();

            if (! ordinary->isActive())
                GTEST_SKIP() << "cannot make this root process obey the read-only attribute";
        }

        result = row->installTarget();
    }

    dialogs.onShow = nullptr;
    EXPECT_EQ (result, c.expectedResult);

    juce::StringArray prompts;

    for (auto& box : dialogs.shown)
    {
        EXPECT_EQ (box.title, "An error has occurred") << box.message;
        prompts.add (box.message.fromFirstOccurrenceOf (closeApps, false, false)
                                .upToFirstOccurrenceOf ("\n", true, false));
    }

    EXPECT_EQ (prompts, c.expectedPrompts) << boxes().joinIntoString ("\n");

    for (auto& box : dialogs.shown)
        EXPECT_TRUE (box.message.contains (dest.getFullPathName())) << "the prompt names the path: " << box.message;

    // A target the user skipped with "Ignore" was not installed, so it is not shown as finished.
    const bool ignored = std::find (c.answers.begin(), c.answers.end(), 2) != c.answers.end();
    EXPECT_EQ (row->getStatusText(), c.expectedResult && ! ignored ? "finished" : "");
    c.verify (dest, owner->archive);
}

std::string faultName (const ::testing::TestParamInfo<FaultCase>& info)
{
    return juce::String (info.param.name).replaceCharacters (" ,'-", "____").toStdString();
}

INSTANTIATE_TEST_SUITE_P (Faults, FileSystemFaultTest, ::testing::ValuesIn (faultCases), faultName);

//==============================================================================
/** A small file system of its own, mounted in a mount namespace private to this process, so that
    a disk can fill up without touching the machine. isMounted() is false (with the reason in
    whyNot) where namespaces or mounts are refused. */
class ScopedSmallDisk
{
public:
    explicit ScopedSmallDisk (int kilobytes)
    {
       #if JUCE_LINUX
        folder.createDirectory();

        // Only this thread, and the threads it starts later, move to the new namespace.
        if (::unshare (CLONE_NEWNS) != 0)
        {
            whyNot = "unshare (CLONE_NEWNS) refused: " + juce::String (std::strerror (errno));
            return;
        }

        // Nothing mounted from here may reach the machine's own mount table.
        if (::mount ("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        {
            whyNot = "cannot make the mounts private: " + juce::String (std::strerror (errno));
            return;
        }

        const auto options = "size=" + juce::String (kilobytes) + "k";

        if (::mount ("pluginsetup-test", folder.getFullPathName().toRawUTF8(), "tmpfs", MS_NOSUID | MS_NODEV,
                     options.toRawUTF8()) != 0)
        {
            whyNot = "cannot mount a tmpfs: " + juce::String (std::strerror (errno));
            return;
        }

        mounted = true;
       #else
        juce::ignoreUnused (kilobytes);
        whyNot = "needs Linux mount namespaces";
       #endif
    }

    ~ScopedSmallDisk()
    {
       #if JUCE_LINUX
        if (mounted)
            ::umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
       #endif
        folder.deleteRecursively();
    }

    bool isMounted() const noexcept     { return mounted; }

    /** Fills the disk with a file of its own, leaving about bytesLeft free. */
    juce::File fill (juce::int64 bytesLeft)
    {
        const auto filler = folder.getChildFile ("filler");
        juce::FileOutputStream out (filler);
        const juce::MemoryBlock chunk (4096, true);

        while (out.openedOk() && folder.getBytesFreeOnVolume() > bytesLeft + 4096)
            if (! out.write (chunk.getData(), chunk.getSize()) || (out.flush(), out.getStatus().failed()))
                break;

        return filler;
    }

    juce::File folder { juce::File::createTempFile ("pluginsetup-small-disk") };
    juce::String whyNot;

private:
    bool mounted = false;
};

/** The product with a plug-in and a library file too large for what is left on the small disk. */
ZipBuilder productWithLargeFiles()
{
    juce::MemoryBlock large (96 * 1024);
    juce::Random random (7);

    for (size_t i = 0; i < large.getSize(); ++i)
        static_cast<juce::uint8*> (large.getData())[i] = (juce::uint8) random.nextInt (256);

    ZipBuilder zip;
    zip.addFolder ("ContentLibrary");
    zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room"));
    zip.addFile ("ContentLibrary/Hall.oskel", large);
    zip.addFolder ("VST 64bit");
    zip.addFile ("VST 64bit/Oskel.dll", large);
    return zip;
}

struct DiskFullTest : public EngineFixture
{
    DiskFullTest() : EngineFixture (productWithLargeFiles()) {}
};

TEST_F (DiskFullTest, FailedWritesLeaveNoShortFileAndTheOldOneStays)
{
    ScopedSmallDisk disk (512);

    if (! disk.isMounted())
        GTEST_SKIP() << "no small disk to fill: " << disk.whyNot;

    const auto library = disk.folder.getChildFile ("Library.Oskel");
    writeText (library.getChildFile ("Hall.oskel"), "the old hall");
    auto libraryRow = makeRowOf (Kind::library, *owner, disk.folder);
    const auto pluginFolder = disk.folder.getChildFile ("VST");
    auto row = makeRowOf (Kind::vst64, *owner, pluginFolder);
    writeText (pluginFolder.getChildFile ("Oskel.dll"), "old build");
    const auto filler = disk.fill (16 * 1024);

    // The library's install step, through its removal and its extraction: the old file stays
    // whole, and nothing half-written is left beside it.
    EXPECT_TRUE (libraryRow->installTarget());
    EXPECT_EQ (dialogs.titles(), juce::StringArray ({ "Error" }));
    EXPECT_EQ (filesBelow (library), juce::StringArray ({ "Hall.oskel" }));
    EXPECT_EQ (library.getChildFile ("Hall.oskel").loadFileAsString(), "the old hall");
    EXPECT_EQ (leftoverTemporaryFiles (library), juce::StringArray());
    EXPECT_TRUE (disk.folder.findChildFiles (juce::File::findDirectories, false, ".*").isEmpty()) << "no staging folder left";
    dialogs.shown.clear();

    // The single file: the write fails at the prompt; after the user made room, "Retry" writes
    // the whole file.
    int prompts = 0;
    dialogs.onShow = [&] (const ScriptedDialogs::Shown& box)
    {
        ++prompts;
        EXPECT_EQ (box.message, closeApps + createFilePrompt + pluginFolder.getChildFile ("Oskel.dll").getFullPathName());
        EXPECT_EQ (pluginFolder.getChildFile ("Oskel.dll").loadFileAsString(), "old build")
            << "the old plug-in stays until the new one is whole";
        EXPECT_EQ (leftoverTemporaryFiles (pluginFolder), juce::StringArray());

        if (prompts == 2)
            filler.deleteFile();
    };
    scriptAnswers (dialogs, { 1, 1 });

    EXPECT_TRUE (row->installTarget());
    dialogs.onShow = nullptr;

    EXPECT_EQ (prompts, 2);
    EXPECT_EQ (fileData (pluginFolder.getChildFile ("Oskel.dll")), entryData (owner->archive, "VST 64bit/Oskel.dll"));
    EXPECT_EQ (leftoverTemporaryFiles (pluginFolder), juce::StringArray());
}

TEST_F (DiskFullTest, UpdateThatFillsTheDiskLeavesEveryOldFile)
{
    ScopedSmallDisk disk (512);

    if (! disk.isMounted())
        GTEST_SKIP() << "no small disk to fill: " << disk.whyNot;

    auto library = makeRowOf (Kind::library, *owner, disk.folder);
    auto plugin = makeRowOf (Kind::vst64, *owner, disk.folder);
    const auto item = library->getInstallFile();
    writeText (item.getChildFile ("Hall.oskel"), "the old hall");
    writeText (item.getChildFile ("Room.oskel"), "the old room");
    writeText (item.getChildFile ("My Room.wav"), "the user's own recording");
    writeText (disk.folder.getChildFile ("Oskel.dll"), "old build");
    disk.fill (16 * 1024);

    scriptAnswers (dialogs, { 2 });
    EXPECT_TRUE (library->installTarget());
    EXPECT_TRUE (plugin->installTarget());

    EXPECT_EQ (dialogs.titles(), juce::StringArray ({ "Error", "An error has occurred" }));
    EXPECT_EQ (filesBelow (item), (juce::StringArray { "Hall.oskel", "My Room.wav", "Room.oskel" }));
    EXPECT_EQ (item.getChildFile ("Hall.oskel").loadFileAsString(), "the old hall");
    EXPECT_EQ (item.getChildFile ("Room.oskel").loadFileAsString(), "the old room");
    EXPECT_EQ (disk.folder.getChildFile ("Oskel.dll").loadFileAsString(), "old build");
    EXPECT_EQ (leftoverTemporaryFiles (disk.folder), juce::StringArray());
    EXPECT_TRUE (disk.folder.findChildFiles (juce::File::findDirectories, false, ".*").isEmpty()) << "no staging folder left";
    EXPECT_EQ (library->getStatusText(), "");
    EXPECT_EQ (plugin->getStatusText(), "");
}

} // namespace
