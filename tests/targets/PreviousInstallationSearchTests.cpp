/*
 * Builds a small file tree for each case, lets an installer row look for an earlier copy of its
 * item, and checks the folder it proposes, its log, its tick and that the disk stayed as it was.
 * Tables of SearchCase feed runSearchCase, which creates the tree, stores the remembered folder
 * and only then calls prepareTarget, since the search works on what it finds at that moment. A
 * timer that runs during the search notes its modal windows, so a case can also say how many
 * folder walks are allowed. The test for VST3 packages goes past all this and calls isVst3Package
 * directly.
 */
#include "targets/TargetTestSupport.h"

using namespace target_test;

namespace
{
    /** One machine state and what the row proposes on it.

        Paths: "B/..." lies below the program-files folder that the row's kind searches,
        "P32/..." and "P64/..." below the 32-bit and the 64-bit program-files folder, "S" is
        the remembered folder (which exists only if the tree creates something in it).
        A path ending in "/" is a folder, any other a file; "X -> Y" is a link at X to Y. */
    struct SearchCase
    {
        const char* name;
        Kind kind;
        // Created one after another in this order. In the cases with links, the files that a link
        // leads to stand before the link.
        juce::StringArray tree;
        const char* remembered;         // "S", or "" when the settings hold nothing
        const char* expected;
        // Compared as a whole. An empty list does not mean that nothing was found: VST2 and AAX
        // rows log only a hit directly in the remembered folder, while VST3 rows log each hit.
        juce::StringArray log;
        // False only for AAX rows that find neither the Avid folder nor an existing remembered
        // folder.
        bool ticked = true;
        int walks = -1;                 // how many folder walks the search runs; -1: not checked
        const char* linksBy = "";       // "": the links are an administrator's; "owner": another user
                                        // owns them; "folder": others can change the folder holding them
    };

    /** Notes the title of every search window that runs modally while it exists. Each walk runs
        its window for at least one tick of the window's own 100 ms timer, and this timer's
        ticks come first, so no walk goes unseen. */
    class WalkCounter : private juce::Timer
    {
    public:
        WalkCounter()               { startTimer (1); }
        // Stops the timer while titles and marker still exist, because the callback uses both.
        ~WalkCounter() override     { stopTimer(); }

        juce::StringArray titles;

    private:
        // JUCE calls this on the message thread, from inside the modal loop of the search window.
        // The list is used on that same thread and so needs no lock.
        void timerCallback() override
        {
            // The cast gives null both when nothing is modal and when the modal component is no
            // alert window, so neither is counted.
            if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent()))
            {
                // The timer fires many times while one window is open. The mark sits on the window
                // itself and not in a list of addresses, so a later window that happens to get the
                // same address still counts as a new walk.
                if (! w->getProperties().contains (marker))
                {
                    w->getProperties().set (marker, true);
                    titles.add (w->getName());
                }
            }
        }

        const juce::Identifier marker { "countedByWalkCounter" };
    };

    // An ASSERT or a skip in here returns from this function only, so the remaining cases of the
    // table still run.
    void runSearchCase (const SearchCase& c)
    {
        SCOPED_TRACE (juce::String (kindName (c.kind)) + ": " + c.name);

        // A new machine for each case, so no file, setting or log line of an earlier case can
        // influence the search.
        Machine m;
        const auto rememberedFolder = m.platform.root.getChildFile ("Old Place");

        auto resolve = [&] (const juce::String& path) -> juce::File
        {
            const auto first = path.upToFirstOccurrenceOf ("/", false, false);
            const auto rest = path.fromFirstOccurrenceOf ("/", false, false);

            // Any first part other than the four short names is a folder directly below the root.
            // "Elsewhere/Oskel.dll" becomes root/Elsewhere/Oskel.dll, while "S" alone has no rest
            // and gives the remembered folder itself.
            const auto top = first == "B"   ? m.baseFor (c.kind)
                           : first == "S"   ? rememberedFolder
                           : first == "P32" ? m.platform.programFiles
                           : first == "P64" ? m.programFiles64
                                            : m.platform.root.getChildFile (first);

            return rest.isEmpty() ? top : top.getChildFile (rest);
        };

        for (auto& p : c.tree)
        {
            // Takes the part before the arrow, or the whole path when there is none. "S/Linked ->
            // Elsewhere" gives Old Place/Linked here, and "B/VSTPlugins/" loses its slash; the
            // tests below look at p, which still has it.
            const auto f = resolve (p.upToFirstOccurrenceOf (" -> ", false, false).trimCharactersAtEnd ("/"));

            if (p.contains (" -> "))
            {
                ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk()) << p;
                // The call is made on the target and takes the place of the link as its argument,
                // so the two paths read the other way round than in the table.
                ASSERT_TRUE (resolve (p.fromFirstOccurrenceOf (" -> ", false, false)).createSymbolicLink (f, true)) << p;

               #if JUCE_LINUX
                // lchown changes the owner of the link itself, where chown would follow it and
                // change the target. It needs special rights, so without them the case is skipped
                // and not failed.
                if (juce::String (c.linksBy) == "owner" && ::lchown (f.getFullPathName().toRawUTF8(), 1234, 1234) != 0)
                    GTEST_SKIP() << "cannot change owners here";

                if (juce::String (c.linksBy) == "folder")
                {
                    // The link keeps its owner, but everyone may now write to the folder around it
                    // and could put another link in its place.
                    ASSERT_EQ (::chmod (f.getParentDirectory().getFullPathName().toRawUTF8(), 0777), 0);
                }
               #endif
            }
            else if (p.endsWith ("/"))
            {
                ASSERT_TRUE (f.createDirectory().wasOk()) << p;
            }
            else
            {
                ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk()) << p;
                // Each file gets the same text, so only names and places can make a difference to
                // the search.
                ASSERT_TRUE (f.replaceWithText ("earlier installation")) << p;
            }
        }

        auto row = makeRow (m.owner, c.kind);
        int toggleNotifications = 0;
        // Counts the clicks that the search causes. It may untick a row, but has to do so
        // silently, or code that reacts to the user's clicks would run as well.
        row->getInstallToggle().onClick = [&] { ++toggleNotifications; };

        // Stored after the row was made, so the row has to read it in prepareTarget. The path is
        // stored even if the folder was never created; that is how a case describes a remembered
        // folder that was removed since.
        if (juce::String (c.remembered).isNotEmpty())
            m.owner.properties.setValue (row->getInstallLocationKey(), resolve (c.remembered).getFullPathName());

        // The settings file may be saved meanwhile; everything else must stay as it is.
        auto machineTree = [&]
        {
            juce::StringArray t;

            for (auto& entry : treeBelow (m.platform.root))
                if (! entry.startsWith ("ProgramData"))
                    t.add (entry);

            return t;
        };

        // Taken when the tree, the row and the setting are complete, so a difference afterwards
        // can only come from the search.
        const auto before = machineTree();

        // Has to exist before the search starts, since the windows are gone again when
        // prepareTarget returns.
        WalkCounter walks;
        row->prepareTarget();

        // Checked in each case, also where the number of walks is left open.
        for (auto& title : walks.titles)
            EXPECT_EQ (title, "Search for previously installed " + row->getItemName() + ", please wait");

        // Zero is a real expectation: the answer was found by direct checks, without walking
        // through a folder. Only a negative number switches the check off.
        if (c.walks >= 0)
        {
            EXPECT_EQ (walks.titles.size(), c.walks) << "walks";
        }

        EXPECT_EQ (row->getDestinationFolder(), resolve (c.expected))
            << "got " << row->getDestinationFolder().getFullPathName().toStdString();
        EXPECT_EQ (m.owner.log, c.log) << "log: " << m.owner.log.joinIntoString (" | ");
        EXPECT_EQ (row->isTargetEnabled(), c.ticked);
        // The line above covers the tick itself; this one shows that it was not changed through a
        // click.
        EXPECT_EQ (toggleNotifications, 0);
        EXPECT_EQ (machineTree(), before) << "the search changed the disk";
        EXPECT_TRUE (m.dialogs.shown.empty());
    }

}

//==============================================================================
TEST (PreviousInstallationSearch, Vst3)
{
    // The search goes from the remembered folder, first directly in it and then below it, to the
    // VST3 folder. Without a copy, an existing remembered folder is kept, and only then comes
    // VST3\Wendral. A folder counts as a package only with its inner 64-bit file. The 32-bit row
    // finds the inner file of a 32-bit package as a plain file, so it proposes Contents/x86-win
    // inside the package and not the folder around it.
    const SearchCase cases[] =
    {
        { "package in the remembered folder", Kind::vst3_64,
          { "S/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3/Oskel.vst3" },
          "S", "S", { "Package found in old location" } },
        { "file in the remembered folder", Kind::vst3_64,
          { "S/Oskel.vst3", "B/Common Files/VST3/Oskel.vst3" },
          "S", "S", { "File found in old location" } },
        { "package below the remembered folder", Kind::vst3_64,
          { "S/Sub/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3/Oskel.vst3" },
          "S", "S/Sub", { "Package found after search in old location" } },
        { "file below the remembered folder", Kind::vst3_64,
          { "S/Sub/Deep/Oskel.vst3", "B/Common Files/VST3/Vendor/Oskel.vst3/Contents/x86_64-win/Oskel.vst3" },
          "S", "S/Sub/Deep", { "File found after search in old location" } },
        { "32-bit package in the remembered folder is found as its inner file", Kind::vst3_32,
          { "S/Oskel.vst3/Contents/x86-win/Oskel.vst3" },
          "S", "S/Oskel.vst3/Contents/x86-win", { "File found after search in old location" } },
        { "folder that is no package, nothing elsewhere", Kind::vst3_64,
          { "S/Oskel.vst3/Contents/Resources/", "S/Oskel.vst3/Contents/x86_64-win/Other.vst3", "B/Common Files/VST3/" },
          "S", "S", {} },
        { "folder that is no package, package in the VST3 folder", Kind::vst3_64,
          { "S/Oskel.vst3/", "B/Common Files/VST3/Vendor/Oskel.vst3/Contents/x86_64-win/Oskel.vst3" },
          "S", "B/Common Files/VST3/Vendor", { "Package found after search in preferred location" } },
        { "removed remembered folder, package in the VST3 folder", Kind::vst3_64,
          { "B/Common Files/VST3/Vendor/Oskel.vst3/Contents/x86_64-win/Oskel.vst3" },
          "S", "B/Common Files/VST3/Vendor", { "Package found after search in preferred location" } },
        { "file in the VST3 folder", Kind::vst3_64,
          { "B/Common Files/VST3/Oskel.vst3" },
          "", "B/Common Files/VST3", { "Binary found after search in preferred location" } },
        { "32-bit package in the VST3 folder is found as its inner file", Kind::vst3_32,
          { "B/Common Files/VST3/Oskel.vst3/Contents/x86-win/Oskel.vst3" },
          "", "B/Common Files/VST3/Oskel.vst3/Contents/x86-win", { "Binary found after search in preferred location" } },
        { "upper-case file name", Kind::vst3_64,
          { "B/Common Files/VST3/Vendor/OSKEL.VST3" },
          "", "B/Common Files/VST3/Vendor", { "Binary found after search in preferred location" } },
        { "upper-case package name", Kind::vst3_64,
          { "B/Common Files/VST3/Vendor/OSKEL.VST3/Contents/x86_64-win/OSKEL.VST3" },
          "", "B/Common Files/VST3/Vendor", { "Package found after search in preferred location" } },
        { "empty remembered folder, VST3 folder without a copy", Kind::vst3_64,
          { "S/", "B/Common Files/VST3/Other.vst3" },
          "S", "S", {} },
        { "empty remembered folder loses to an earlier copy", Kind::vst3_64,
          { "S/", "B/Common Files/VST3/Oskel.vst3" },
          "S", "B/Common Files/VST3", { "Binary found after search in preferred location" } },
        { "nothing anywhere", Kind::vst3_64,
          {},
          "", "B/Common Files/VST3/Wendral", {} },
        { "removed remembered folder, nothing anywhere", Kind::vst3_32,
          {},
          "S", "B/Common Files/VST3/Wendral", {} },
        { "32-bit row searches the 32-bit folder only", Kind::vst3_32,
          { "P64/Common Files/VST3/Oskel.vst3" },
          "", "P32/Common Files/VST3/Wendral", {} },
        { "64-bit row searches the 64-bit folder only", Kind::vst3_64,
          { "P32/Common Files/VST3/Oskel.vst3" },
          "", "P64/Common Files/VST3/Wendral", {} },
    };

    for (auto& c : cases)
        runSearchCase (c);
}

// Pins the order of the VST2 search: the remembered folder and what lies below it, then
// Steinberg\VSTPlugins, VSTPlugins and Common Files\Steinberg\VST2. A copy in any of them beats a
// remembered folder without one, and that in turn beats the default folders.
TEST (PreviousInstallationSearch, Vst2EarlierCopies)
{
    // Only a file counts as a copy. The folder "S/Oskel.dll/" leads to S merely because S exists,
    // and the same folder below Steinberg\VSTPlugins leads to the default Wendral folder there.
    // Each bitness stays in its own program files: with a copy only in P32, the 64-bit row falls
    // back to P64/VSTPlugins/Wendral.
    const SearchCase cases[] =
    {
        { "file in the remembered folder", Kind::vst2_64,
          { "S/Oskel.dll", "B/Steinberg/VSTPlugins/Oskel.dll" },
          "S", "S", { "File found in old location" } },
        { "file below the remembered folder", Kind::vst2_64,
          { "S/Sub/Oskel.dll", "B/Steinberg/VSTPlugins/Oskel.dll" },
          "S", "S/Sub", {} },
        { "remembered folder beats an older copy in VSTPlugins", Kind::vst2_64,
          { "S/Deep/Er/Oskel.dll", "B/VSTPlugins/Old/Oskel.dll" },
          "S", "S/Deep/Er", {} },
        { "Steinberg folder before VSTPlugins", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/X/Oskel.dll", "B/VSTPlugins/Oskel.dll" },
          "", "B/Steinberg/VSTPlugins/X", {} },
        { "VSTPlugins before Common Files", Kind::vst2_64,
          { "B/VSTPlugins/Y/Oskel.dll", "B/Common Files/Steinberg/VST2/Oskel.dll" },
          "", "B/VSTPlugins/Y", {} },
        { "Common Files", Kind::vst2_64,
          { "B/Common Files/Steinberg/VST2/Z/Oskel.dll", "B/Steinberg/VSTPlugins/Wendral/" },
          "", "B/Common Files/Steinberg/VST2/Z", {} },
        { "earlier copy beats an empty remembered folder", Kind::vst2_64,
          { "S/", "B/Common Files/Steinberg/VST2/Oskel.dll" },
          "S", "B/Common Files/Steinberg/VST2", {} },
        { "empty remembered folder beats the defaults", Kind::vst2_64,
          { "S/", "B/Steinberg/VSTPlugins/Wendral/" },
          "S", "S", {} },
        { "removed remembered folder is ignored", Kind::vst2_64,
          { "B/Common Files/Steinberg/VST2/" },
          "S", "B/Common Files/Steinberg/VST2/Wendral", {} },
        { "upper-case file name", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/Sub/OSKEL.DLL" },
          "", "B/Steinberg/VSTPlugins/Sub", {} },
        { "folder named like the plug-in in the remembered folder", Kind::vst2_64,
          { "S/Oskel.dll/" },
          "S", "S", {} },
        { "folder named like the plug-in in the Steinberg folder", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/Oskel.dll/" },
          "", "B/Steinberg/VSTPlugins/Wendral", {} },
        { "32-bit row searches the 32-bit folders only", Kind::vst2_32,
          { "P32/VSTPlugins/Old/Oskel.dll", "P64/Steinberg/VSTPlugins/Oskel.dll" },
          "", "P32/VSTPlugins/Old", {} },
        { "64-bit row searches the 64-bit folders only", Kind::vst2_64,
          { "P32/Steinberg/VSTPlugins/Oskel.dll" },
          "", "P64/VSTPlugins/Wendral", {} },
    };

    for (auto& c : cases)
        runSearchCase (c);
}

// The three places are gone through twice, first for a Wendral folder and then for the plug-in
// folder itself. With Steinberg\VSTPlugins empty and a Wendral folder only in Common
// Files\Steinberg\VST2, the latter wins; a single pass would have stopped at
// Steinberg\VSTPlugins\Wendral. A parent such as B/Steinberg/ without VSTPlugins in it does not
// count.
TEST (PreviousInstallationSearch, Vst2DefaultFoldersInTheirOrder)
{
    // No remembered folder and no earlier copy: first an existing Wendral folder, then the
    // Wendral folder of an existing plug-in folder, else VSTPlugins\Wendral.
    const SearchCase cases[] =
    {
        { "all three Wendral folders", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/Wendral/", "B/VSTPlugins/Wendral/", "B/Common Files/Steinberg/VST2/Wendral/" },
          "", "B/Steinberg/VSTPlugins/Wendral", {} },
        { "second and third Wendral folder", Kind::vst2_64,
          { "B/VSTPlugins/Wendral/", "B/Common Files/Steinberg/VST2/Wendral/", "B/Steinberg/VSTPlugins/" },
          "", "B/VSTPlugins/Wendral", {} },
        { "third Wendral folder beats the first plug-in folder", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/", "B/VSTPlugins/", "B/Common Files/Steinberg/VST2/Wendral/" },
          "", "B/Common Files/Steinberg/VST2/Wendral", {} },
        { "all three plug-in folders", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/", "B/VSTPlugins/", "B/Common Files/Steinberg/VST2/" },
          "", "B/Steinberg/VSTPlugins/Wendral", {} },
        { "second and third plug-in folder", Kind::vst2_64,
          { "B/VSTPlugins/Other/Other.dll", "B/Common Files/Steinberg/VST2/" },
          "", "B/VSTPlugins/Wendral", {} },
        { "third plug-in folder", Kind::vst2_64,
          { "B/Common Files/Steinberg/VST2/" },
          "", "B/Common Files/Steinberg/VST2/Wendral", {} },
        { "no plug-in folder", Kind::vst2_64,
          { "B/Steinberg/", "B/Common Files/Steinberg/" },
          "", "B/VSTPlugins/Wendral", {} },
        { "no plug-in folder, 32-bit", Kind::vst2_32,
          {},
          "", "P32/VSTPlugins/Wendral", {} },
        { "Steinberg plug-in folder, 64-bit", Kind::vst2_64,
          { "B/Steinberg/VSTPlugins/" },
          "", "P64/Steinberg/VSTPlugins/Wendral", {} },
    };

    for (auto& c : cases)
        runSearchCase (c);
}

// Besides the folder, this pins the tick. The row is unticked when the Avid folder is missing and
// no remembered folder exists; a remembered folder that exists keeps it ticked even without the
// Avid folder.
TEST (PreviousInstallationSearch, Aax)
{
    // A bundle is recognised as a folder of the right name, whatever it holds: an empty
    // "Oskel.aaxplugin/" is enough, unlike a VST3 package, which needs its inner file. A plain
    // file of that name is no bundle. S is then proposed only because it exists, and nothing is
    // logged.
    const SearchCase cases[] =
    {
        { "no Avid folder: unticked", Kind::aax64,
          {},
          "", "B/Common Files/Avid/Audio/Plug-Ins/Wendral", {}, false },
        { "Avid folder without the plug-in: ticked", Kind::aax64,
          { "B/Common Files/Avid/Audio/Plug-Ins/" },
          "", "B/Common Files/Avid/Audio/Plug-Ins/Wendral", {}, true },
        { "Avid folder with other plug-ins", Kind::aax64,
          { "B/Common Files/Avid/Audio/Plug-Ins/Other.aaxplugin/Contents/x64/Other.aaxplugin" },
          "", "B/Common Files/Avid/Audio/Plug-Ins/Wendral", {}, true },
        { "bundle in the Avid folder", Kind::aax64,
          { "B/Common Files/Avid/Audio/Plug-Ins/Vendor/Oskel.aaxplugin/desktop.ini" },
          "", "B/Common Files/Avid/Audio/Plug-Ins/Vendor", {}, true },
        { "upper-case bundle name", Kind::aax64,
          { "B/Common Files/Avid/Audio/Plug-Ins/X/OSKEL.AAXPLUGIN/" },
          "", "B/Common Files/Avid/Audio/Plug-Ins/X", {}, true },
        { "bundle in the remembered folder, no Avid folder", Kind::aax64,
          { "S/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin" },
          "S", "S", { "File found in old location" }, true },
        { "bundle below the remembered folder beats the Avid folder", Kind::aax64,
          { "S/Sub/Oskel.aaxplugin/", "B/Common Files/Avid/Audio/Plug-Ins/Oskel.aaxplugin/" },
          "S", "S/Sub", {}, true },
        { "file named like the bundle in the remembered folder", Kind::aax64,
          { "S/Oskel.aaxplugin" },
          "S", "S", {}, true },
        { "empty remembered folder loses to a bundle in the Avid folder", Kind::aax64,
          { "S/", "B/Common Files/Avid/Audio/Plug-Ins/Oskel.aaxplugin/" },
          "S", "B/Common Files/Avid/Audio/Plug-Ins", {}, true },
        { "removed remembered folder, no Avid folder", Kind::aax64,
          {},
          "S", "B/Common Files/Avid/Audio/Plug-Ins/Wendral", {}, false },
        { "Avid folder of the 32-bit program files is not searched", Kind::aax64,
          { "P32/Common Files/Avid/Audio/Plug-Ins/Oskel.aaxplugin/" },
          "", "P64/Common Files/Avid/Audio/Plug-Ins/Wendral", {}, false },
    };

    for (auto& c : cases)
        runSearchCase (c);
}

//==============================================================================
TEST (PreviousInstallationSearch, Vst3PackageTest)
{
    // The first part of the first path is what gets tested; the rest only fills it.
    struct Case { const char* name; juce::StringArray tree; bool isPackage; };

    // A package is a folder with a file of its own name in Contents/x86_64-win. The name need not
    // be that of the product, so Brume.vst3 passes, but the inner name must match the outer one,
    // and it must be a file.
    const Case cases[] =
    {
        { "64-bit package", { "Oskel.vst3/Contents/x86_64-win/Oskel.vst3" }, true },
        { "package of another name", { "Brume.vst3/Contents/x86_64-win/Brume.vst3" }, true },
        { "32-bit package", { "Oskel.vst3/Contents/x86-win/Oskel.vst3" }, false },
        { "inner file of another name", { "Oskel.vst3/Contents/x86_64-win/Brume.vst3" }, false },
        { "inner folder instead of a file", { "Oskel.vst3/Contents/x86_64-win/Oskel.vst3/" }, false },
        { "a plain file", { "Oskel.vst3" }, false },
        { "nothing", {}, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        TestPlatform platform;
        makeTree (platform.root, c.tree);

        // "Brume.vst3/Contents/..." gives "Brume.vst3", and a path without a slash is used whole.
        // With an empty tree there is no first path to read, so a name that does not exist on the
        // disk is tested instead.
        const auto top = c.tree.isEmpty() ? juce::String ("Oskel.vst3") : c.tree[0].upToFirstOccurrenceOf ("/", false, false);
        EXPECT_EQ (isVst3Package (platform.root.getChildFile (top)), c.isPackage);
    }
}

// The numbers of walks guard the speed of the search: a walk goes through a whole folder tree
// while the user waits, so direct checks come first and a hit ends the search.
TEST (PreviousInstallationSearch, CheapChecksComeFirstAndTheFirstHitEndsTheSearch)
{
    // A VST3 row walks each existing folder twice, for a package and then for a file; VST2 and AAX
    // rows walk it once. With S and the VST3 folder both empty that makes 2 + 2 = 4, and a package
    // in the VST3 folder is found on walk 2 + 1 = 3. The third VST2 folder is reached on walk 3. A
    // missing folder costs nothing, so a machine without any of them needs 0.
    const SearchCase cases[] =
    {
        { "VST3 package in the remembered folder", Kind::vst3_64,
          { "S/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3/" },
          "S", "S", { "Package found in old location" }, true, 0 },
        { "VST3 file in the remembered folder", Kind::vst3_64,
          { "S/Oskel.vst3", "B/Common Files/VST3/" },
          "S", "S", { "File found in old location" }, true, 0 },
        { "VST3 package below the remembered folder", Kind::vst3_64,
          { "S/Sub/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3/" },
          "S", "S/Sub", { "Package found after search in old location" }, true, 1 },
        { "VST3 file below the remembered folder", Kind::vst3_64,
          { "S/Sub/Oskel.vst3", "B/Common Files/VST3/" },
          "S", "S/Sub", { "File found after search in old location" }, true, 2 },
        { "VST3 package in the VST3 folder", Kind::vst3_64,
          { "S/", "B/Common Files/VST3/Oskel.vst3/Contents/x86_64-win/Oskel.vst3" },
          "S", "B/Common Files/VST3", { "Package found after search in preferred location" }, true, 3 },
        { "VST3 nothing anywhere", Kind::vst3_64,
          { "S/", "B/Common Files/VST3/" },
          "S", "S", {}, true, 4 },
        { "VST3 neither remembered nor VST3 folder", Kind::vst3_64,
          {},
          "S", "B/Common Files/VST3/Wendral", {}, true, 0 },
        { "VST2 file in the remembered folder", Kind::vst2_64,
          { "S/Oskel.dll", "B/Steinberg/VSTPlugins/", "B/VSTPlugins/" },
          "S", "S", { "File found in old location" }, true, 0 },
        { "VST2 file below the remembered folder", Kind::vst2_64,
          { "S/Sub/Oskel.dll", "B/Steinberg/VSTPlugins/", "B/VSTPlugins/" },
          "S", "S/Sub", {}, true, 1 },
        { "VST2 file in the first plug-in folder", Kind::vst2_32,
          { "B/Steinberg/VSTPlugins/Oskel.dll", "B/VSTPlugins/", "B/Common Files/Steinberg/VST2/" },
          "", "B/Steinberg/VSTPlugins", {}, true, 1 },
        { "VST2 file in the third plug-in folder", Kind::vst2_32,
          { "B/Steinberg/VSTPlugins/", "B/VSTPlugins/", "B/Common Files/Steinberg/VST2/Oskel.dll" },
          "", "B/Common Files/Steinberg/VST2", {}, true, 3 },
        { "VST2 only missing folders", Kind::vst2_32,
          {},
          "S", "B/VSTPlugins/Wendral", {}, true, 0 },
        { "AAX bundle in the remembered folder", Kind::aax64,
          { "S/Oskel.aaxplugin/", "B/Common Files/Avid/Audio/Plug-Ins/" },
          "S", "S", { "File found in old location" }, true, 0 },
        { "AAX bundle in the Avid folder", Kind::aax64,
          { "B/Common Files/Avid/Audio/Plug-Ins/Oskel.aaxplugin/" },
          "", "B/Common Files/Avid/Audio/Plug-Ins", {}, true, 1 },
        { "AAX nothing anywhere", Kind::aax64,
          { "S/", "B/Common Files/Avid/Audio/Plug-Ins/" },
          "S", "S", {}, true, 2 },
    };

    // A new place to search, or a changed order of the checks, alters these numbers even where the
    // proposed folder stays the same.
    for (auto& c : cases)
        runSearchCase (c);
}

// Nearly the same trees run with different links. "S/Linked -> Elsewhere" leads to Elsewhere when
// the link is an administrator's, and to S when it is not, so the difference in the result can
// come only from who controls the link.
TEST (PreviousInstallationSearch, FollowsOnlyTheLinksAnAdministratorMade)
{
    // A plug-in folder moved to another disk with a link left in its place: the copy a host
    // loads through the link is found, and proposed where it really lies.
    const SearchCase trusted[] =
    {
        { "VST2 file behind a link in the remembered folder", Kind::vst2_64,
          { "Elsewhere/Oskel.dll", "S/Linked -> Elsewhere", "B/VSTPlugins/" },
          "S", "Elsewhere", {} },
        { "VST3 package behind a link in the VST3 folder", Kind::vst3_64,
          { "Elsewhere/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3/Shared -> Elsewhere" },
          "", "Elsewhere", { "Package found after search in preferred location" } },
        { "VST3 folder itself a link", Kind::vst3_64,
          { "Other disk/Wendral/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3 -> Other disk" },
          "", "Other disk/Wendral", { "Package found after search in preferred location" } },
        { "AAX bundle behind a link in the Avid folder", Kind::aax64,
          { "Elsewhere/Oskel.aaxplugin/", "B/Common Files/Avid/Audio/Plug-Ins/Vendor -> Elsewhere" },
          "", "Elsewhere", {} },
    };

    // linksBy stays empty in these cases, so the links keep the owner and the folder rights with
    // which the test created them.
    for (auto& c : trusted)
        runSearchCase (c);

    // Copies that only someone else's link leads to lie in their tree: the search walks past it.
    for (auto* by : { "owner", "folder" })
    {
        // Built anew in each round because by goes into each case. The -1 before it only fills the
        // place of walks and leaves their number unchecked. The copy behind the link counts as not
        // found: the first case keeps S, which exists, the others get their default Wendral
        // folder, and the log stays empty.
        const SearchCase untrusted[] =
        {
            { "VST2 file behind a link in the remembered folder", Kind::vst2_64,
              { "Elsewhere/Oskel.dll", "S/Linked -> Elsewhere", "B/VSTPlugins/" },
              "S", "S", {}, true, -1, by },
            { "VST3 package behind a link in the VST3 folder", Kind::vst3_64,
              { "Elsewhere/Oskel.vst3/Contents/x86_64-win/Oskel.vst3", "B/Common Files/VST3/Shared -> Elsewhere" },
              "", "B/Common Files/VST3/Wendral", {}, true, -1, by },
            { "VST3 file behind a link in the VST3 folder", Kind::vst3_32,
              { "Elsewhere/Deep/Oskel.vst3", "B/Common Files/VST3/Shared -> Elsewhere" },
              "", "B/Common Files/VST3/Wendral", {}, true, -1, by },
            { "AAX bundle behind a link in the Avid folder", Kind::aax64,
              { "Elsewhere/Oskel.aaxplugin/", "B/Common Files/Avid/Audio/Plug-Ins/Vendor -> Elsewhere" },
              "", "B/Common Files/Avid/Audio/Plug-Ins/Wendral", {}, true, -1, by },
        };

        // Both rounds use the same case names, so a failure needs this line to show which kind of
        // link it was.
        SCOPED_TRACE (by);

        for (auto& c : untrusted)
            runSearchCase (c);
    }
}
