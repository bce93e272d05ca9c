/*
 * Checks the text a user reads before and after a pass, and the plan it is made from. The free
 * functions are tested first on hand-made values: bytes become megabytes, megabytes become text,
 * and a plan becomes space lines and file lists. The later tests build a wizard over a product
 * zip, set the free space of the simulated platform, press the install button and read the box
 * that was recorded. The space lines depend on the rounding, so a change there shows up in several
 * of the expected messages.
 */
#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "wizard/InstallSummary.h"

// The cases fit adding 999999 and then dividing by 1000000 with truncation. 1000001 becomes
// 2000000 and gives 2, so needed space is never understated; -1999998 becomes -999999 and gives 0,
// so freed space is never overstated.
TEST (Megabytes, RoundingUpForPositiveAndTowardZeroForNegative)
{
    struct Case { juce::int64 bytes, megabytes; };

    for (auto c : { Case { 0, 0 }, Case { 1, 1 }, Case { 1000000, 1 }, Case { 1000001, 2 },
                    Case { -999999, 0 }, Case { -1999998, 0 }, Case { -1999999, -1 }, Case { -3000000, -2 },
                    Case { 168178830, 169 } })
        EXPECT_EQ (roundToMegabytes (c.bytes), c.megabytes) << c.bytes;
}

TEST (Megabytes, Formatting)
{
    struct Case { juce::int64 mb; const char* text; };

    // Gigabytes with two decimals start at 1000 MB, and 123456 MB rounds to 123.46 GB. Negative
    // amounts stay in megabytes whatever their size, as -2000 shows.
    for (auto c : { Case { 0, "0 MB" }, Case { 999, "999 MB" }, Case { 1000, "1.00 GB" }, Case { 1500, "1.50 GB" },
                    Case { 123456, "123.46 GB" }, Case { -3, "-3 MB" }, Case { -2000, "-2000 MB" } })
        EXPECT_EQ (formatMegabytes (c.mb), c.text) << c.mb;
}

TEST (SpaceLines, DrivesInKeyOrderWithWarningOnlyWhereShort)
{
    InstallPlan plan;
    // Each drive holds the bytes needed and then the bytes free. D is inserted before C so that
    // the expected order can only come from the keys. A negative need, as on E, means the pass
    // frees space.
    plan.drives["D:\\ Data"] = { 5000000, 2000000 };           // 5 MB needed, 2 MB free
    plan.drives["C:\\ "] = { 1, 1000000000 };
    plan.drives["E:\\ Old"] = { -2500000, 100 };

    bool tooFull = false;
    const auto lines = getSpaceLines (plan, tooFull);

    EXPECT_TRUE (tooFull);
    // E needs -2500000 bytes, which rounds to -1 MB, and its line leaves the free space out. Its
    // 100 free bytes raise no warning because nothing more is needed there.
    EXPECT_EQ (lines, "Required additional space on 'C:\\ ': 1 MB   Free space on disk: 1.00 GB\n"
                      "Warning!:Required additional space on 'D:\\ Data': 5 MB   Free space on disk: 2 MB\n"
                      "Freed hard disk space on 'E:\\ Old': -1 MB\n");

    plan.drives.erase ("D:\\ Data");
    // The flag is still true from the call above, so this passes only if the function also writes
    // false. The inner parentheses make the call and the later read of the flag one macro
    // argument.
    EXPECT_FALSE ((getSpaceLines (plan, tooFull), tooFull));
}

TEST (SpaceLines, ListsUnderTheirHeadings)
{
    InstallPlan plan;
    EXPECT_EQ (getSummaryLists (plan), "");

    // The file is added before the folder, yet the folder list comes first in the text: the order
    // of the headings is fixed. A list without entries gets no heading, and an empty plan gives an
    // empty string.
    plan.itemsToReplace.add (juce::File ("/p/Oskel.dll"));
    plan.foldersToCreate.add (juce::File ("/p"));
    EXPECT_EQ (getSummaryLists (plan), "The following directories will be created:\n/p\n\n"
                                       "The following files will be replaced:\n/p/Oskel.dll\n\n");
    EXPECT_EQ (joinLines (plan.foldersToCreate), "/p\n");
}

//==============================================================================
namespace
{
    /** The wizard with every row ticked off but the ones named, all pointing at one folder. */
    struct SummaryFixture
    {
        // The rows exist only after create(), so the selection follows it. The reserve is added to
        // the free bytes so that the summary, which subtracts it again, reads exactly 5.00 GB.
        explicit SummaryFixture (juce::StringArray rows, const juce::String& folderName = "Plugins")
            : t (makeProductZip())
        {
            t.create();
            folder = t.platform.programFiles.getChildFile (folderName);
            t.selectOnly (rows, folder);
            t.platform.freeBytes = 5000000000LL + driveSpaceReserve;
        }

        /** Presses "Install Now!" and declines; returns the box that was shown. */
        ScriptedDialogs::Shown pressInstallAndDecline()
        {
            // Boxes of an earlier press are dropped, so that the count and the front element
            // belong to this press. No answer is queued, which the scripted dialogs treat as
            // declining.
            t.dialogs.shown.clear();
            t.inside->buttonClicked (&t.inside->installButton);
            EXPECT_EQ (t.dialogs.shown.size(), 1u);
            // A failed EXPECT does not leave the function, so an empty list is handled here
            // instead of calling front() on it.
            return t.dialogs.shown.empty() ? ScriptedDialogs::Shown {} : t.dialogs.shown.front();
        }

        juce::String key() const { return getDriveKey (folder); }

        TestWizard t;
        juce::File folder;
    };
}

TEST (InstallSummary, FirstInstallOfOneTargetIntoANewFolder)
{
    SummaryFixture f ({ "VST_64" });
    const auto box = f.pressInstallAndDecline();

    EXPECT_EQ (box.title, "Please confirm the installation settings:");
    EXPECT_EQ (box.buttons, juce::StringArray ({ "Install Now!", "Cancel" }));
    EXPECT_EQ (box.icon, Dialogs::Icon::question);

    const auto path = f.folder.getFullPathName();
    // The small item rounds up to 1 MB. Each list ends with a blank line, and a further line break
    // stands before and after the space lines.
    EXPECT_EQ (box.message, "The following directories will be created:\n" + path + "\n\n"
                            "The following files will be created:\n" + f.folder.getChildFile ("Oskel.dll").getFullPathName() + "\n\n"
                            "\n"
                            "Required additional space on '" + f.key() + "': 1 MB   Free space on disk: 5.00 GB\n"
                            "\n");

    // Declining changes nothing and the button works again.
    EXPECT_FALSE (f.folder.exists());
    EXPECT_FALSE (f.t.wizard->isBusy());
    EXPECT_EQ (f.pressInstallAndDecline().title, "Please confirm the installation settings:");
}

TEST (InstallSummary, ReinstallingIdenticalItemsNeedsNothing)
{
    SummaryFixture f ({ "VST_64", "ContentLibrary" });
    f.t.dialogs.onShow = {};

    // Installs through the rows directly, without a pass or its boxes. The loop includes the rows
    // that are not ticked, and these must report success too.
    for (auto* row : f.t.inside->targets)
        ASSERT_TRUE (row->installTarget());

    const auto box = f.pressInstallAndDecline();
    EXPECT_TRUE (box.message.contains ("The following files will be replaced:\n"));
    // Old and new sizes cancel out to 0 bytes, which is worded as required space and not as freed
    // space.
    EXPECT_TRUE (box.message.contains ("Required additional space on '" + f.key() + "': 0 MB   Free space on disk:"));
    EXPECT_FALSE (box.message.contains ("will be created"));
}

TEST (InstallSummary, SmallerLibraryFreesSpace)
{
    SummaryFixture f ({ "ContentLibrary" });
    const auto library = f.folder.getChildFile ("Library.Oskel");
    ASSERT_TRUE (library.createDirectory());
    // The old library takes 3000000 bytes and the new one is much smaller. A net change from
    // -2999998 to -1999999 bytes reads as -1 MB.
    juce::MemoryBlock big (3000000, true);
    ASSERT_TRUE (library.getChildFile ("Old.oskel").replaceWithData (big.getData(), big.getSize()));

    const auto box = f.pressInstallAndDecline();
    EXPECT_TRUE (box.message.contains ("Freed hard disk space on '" + f.key() + "': -1 MB\n")) << box.message;
    EXPECT_FALSE (box.message.contains ("Required additional space"));
}

TEST (InstallSummary, FreeSpaceKeepsTenMebibytesInReserve)
{
    struct Case { juce::int64 freeBytes; bool refused; const char* freeText; };

    // 10485760 is 10 * 1024 * 1024, the whole reserve, so nothing is left to use. 5 bytes would go
    // below zero and are shown as 0 MB. One byte above the reserve rounds up to 1 MB, and the
    // installation, which needs 1 MB by its own summary, is allowed.
    for (auto c : { Case { 10485760, true, "0 MB" }, Case { 5, true, "0 MB" }, Case { 10485761, false, "1 MB" } })
    {
        SummaryFixture f ({ "VST_64" });
        f.t.platform.freeBytes = c.freeBytes;
        const auto box = f.pressInstallAndDecline();

        EXPECT_EQ (box.title, c.refused ? "Not Enough Space!" : "Please confirm the installation settings:") << c.freeBytes;
        EXPECT_TRUE (box.message.contains ("Free space on disk: " + juce::String (c.freeText) + "\n")) << box.message;

        if (c.refused)
        {
            // When space is short the warning moves to the top, before the lists, and the box is a
            // plain message that offers no way to install.
            EXPECT_TRUE (box.message.startsWith ("Warning!:Required additional space on '"));
            EXPECT_TRUE (box.message.contains ("\n\nThe following directories will be created:\n"));
            EXPECT_EQ (box.kind, ScriptedDialogs::Kind::message);
        }
    }
}

TEST (InstallSummary, NothingTickedGivesTwoLineBreaksAndAPassThatWritesNothing)
{
    SummaryFixture f ({});
    const auto box = f.pressInstallAndDecline();
    EXPECT_EQ (box.message, "\n\n");

    f.t.dialogs.shown.clear();
    // Answer 1 stands for the first button, here "Install Now!", and 0 for "Cancel". The empty
    // pass still runs to its end box and asks to quit once.
    f.t.dialogs.answer ({ 1 });
    f.t.inside->buttonClicked (&f.t.inside->installButton);

    EXPECT_EQ (f.t.dialogs.titles(), juce::StringArray ({ "Please confirm the installation settings:", "Installation has finished!" }));
    EXPECT_FALSE (f.folder.exists());
    EXPECT_EQ (f.t.platform.quitRequests, 1);
}

TEST (InstallSummary, DestinationThatIsAFileIsAFolderToCreate)
{
    SummaryFixture f ({ "VST3_64" });
    // A check for mere existence would take this file for the folder and leave the folder out of
    // the plan.
    ASSERT_TRUE (f.folder.replaceWithText ("not a folder"));

    const auto plan = f.t.wizard->buildPlan (true);
    EXPECT_EQ (plan.foldersToCreate, juce::Array<juce::File> ({ f.folder }));
    EXPECT_EQ (plan.itemsToCreate, juce::Array<juce::File> ({ f.folder.getChildFile ("Oskel.vst3") }));
}

TEST (InstallSummary, SixtyFourBitRowsAreLeftOutOnA32BitSystem)
{
    // The second argument makes the platform a 32-bit one. The 64-bit rows stay ticked, so it is
    // the plan that has to leave them out.
    TestWizard t (makeProductZip(), false);
    t.create();
    const auto folder = t.platform.programFiles.getChildFile ("P");
    t.selectOnly ({ "VST_32", "VST_64", "VST3_64", "AAX_64" }, folder);

    const auto plan = t.wizard->buildPlan (true);
    EXPECT_EQ (plan.itemsToCreate, juce::Array<juce::File> ({ folder.getChildFile ("Oskel.dll") }));
}

TEST (EndBoxes, IncompleteMessagesNameTheTargetsAndWhereAnOldItemWaits)
{
    struct Case { juce::StringArray names, setAside; juce::String expected; };

    // With nothing set aside the text ends in a full stop. With a path to report, the sentence
    // goes on after a comma and the path follows on a line of its own.
    const Case cases[] =
    {
        { { "VST3 64bit", "AAX 64bit" }, {},
          "These parts of the product could not be installed:\nVST3 64bit\nAAX 64bit\n"
          "\nWhat was installed there before has been left in place." },
        { { "AAX 64bit" }, { "/x/.pluginsetup~Oskel.aaxplugin~0badf00d.old" },
          "These parts of the product could not be installed:\nAAX 64bit\n"
          "\nWhat was installed there before has been left in place, except for what could not be put back; "
          "it waits here, and the next run of the installer puts it back:\n/x/.pluginsetup~Oskel.aaxplugin~0badf00d.old\n" },
    };

    for (auto& c : cases)
        EXPECT_EQ (getIncompleteMessage (c.names, c.setAside), c.expected);

    EXPECT_EQ (getIncompleteRemovalMessage ({ "AAX 64bit" }),
               "These parts of the product could not be removed completely:\nAAX 64bit\n"
               "\nWhat could not be removed has been left in place.");
}
