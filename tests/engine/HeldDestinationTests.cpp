// A destination folder in a folder that a standard user can change: swapped for a link to root's
// own files at any moment of a pass, or reached through a link a standard user planted above it.
// Nothing behind such a link is ever written, replaced or deleted; an administrator's own link
// is followed as before.

#include "StagedUpdateSupport.h"
#include "platform/Platform.h"

#include <sys/stat.h>
#include <unistd.h>

using namespace staged_update_test;

namespace
{
    constexpr uid_t standardUser = 65534;

    /** A folder every user may change, as /srv/share is. */
    juce::File makeSharedFolder (const juce::File& folder)
    {
        folder.createDirectory();
        ::chmod (folder.getFullPathName().toRawUTF8(), 0777);
        return folder;
    }

    /** What the standard user does: a link at link to target, owned by them. */
    void plantLink (const juce::File& link, const juce::File& target)
    {
        ASSERT_TRUE (target.createSymbolicLink (link, true));
        ASSERT_EQ (::lchown (link.getFullPathName().toRawUTF8(), standardUser, standardUser), 0);
    }

    /** Root's own files, named as the installer's items are. */
    juce::File makeVictim (const juce::File& folder)
    {
        writeText (folder.getChildFile ("Oskel.dll"), "root's own library");
        writeText (folder.getChildFile ("Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin"), "root's own bundle");
        return folder;
    }

    struct HeldDestinationTest : public StagedUpdateTest
    {
        /** The 64-bit VST and the AAX bundle, both into folder. */
        juce::Array<TargetWork> targetsIn (const juce::File& folder)
        {
            const auto all = describeProductTargets (platform.root);
            juce::Array<TargetWork> chosen { all[2], all[5] };

            for (auto& t : chosen)
            {
                t.destinationFolder = folder;
                t.confirmedIdentity = NativeSystem::identityOf (folder, true);
            }

            return chosen;
        }

        bool wasRefused() const
        {
            for (const auto& box : dialogs.shown)
                if (box.title == "Folder not used")
                    return true;

            return false;
        }
    };
}

// The swap of the remembered folder after the summary, swept over every change of an install and
// the uninstall after it: whenever it comes, root's files behind the link stay as they were.
TEST_F (HeldDestinationTest, DestinationSwappedForALinkAtAnyChangeWritesNothingBehindIt)
{
    const auto victim = makeVictim (platform.root.getChildFile ("etc/victim"));
    const auto before = snapshot (victim);

    const auto runWithSwapBefore = [&] (int k)
    {
        const auto share = makeSharedFolder (platform.root.getChildFile ("srv/share"));
        const auto vst = share.getChildFile ("VST");
        vst.createDirectory();

        FaultyFileSystem fs;
        fs.actBefore = k;
        fs.actAsSomeoneElse = [&]
        {
            // mv VST VST.moved; ln -s /etc/victim VST
            vst.moveFileTo (share.getChildFile ("VST.moved"));
            plantLink (vst, victim);
        };

        const auto targets = targetsIn (vst);
        install (v1, targets);
        uninstall (v1, targets);
        share.deleteRecursively();
        return fs.changes;
    };

    const int changes = runWithSwapBefore (0);
    ASSERT_GT (changes, 10) << "an install and an uninstall with something to change";

    for (int k = 1; k <= changes; ++k)
    {
        SCOPED_TRACE ("swapped before change " + juce::String (k));
        dialogs.shown.clear();
        runWithSwapBefore (k);
        ASSERT_EQ (snapshot (victim), before) << "nothing behind the link changed";
    }
}

// Today's folder is the one the user confirmed, or it is not used: one moved away and replaced by
// another (a real folder, not a link) between the summary and the pass is refused as well.
TEST_F (HeldDestinationTest, FolderReplacedAfterTheSummaryIsNotUsed)
{
    const auto share = makeSharedFolder (platform.root.getChildFile ("srv/share"));
    const auto vst = share.getChildFile ("VST");
    vst.createDirectory();
    const auto targets = targetsIn (vst);

    vst.moveFileTo (share.getChildFile ("VST.moved"));
    vst.createDirectory();

    const auto result = install (v1, targets);

    EXPECT_TRUE (wasRefused());
    EXPECT_EQ (result.notInstalled, juce::StringArray ({ "VST 64bit", "AAX 64bit" }));
    EXPECT_EQ (vst.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles), 0);
}

// Links on the way to a destination, made by root in a folder only root can change (an
// administrator's plug-in folder on another disk), or by a standard user in one they can change.
TEST_F (HeldDestinationTest, LinkAboveTheDestinationIsFollowedOnlyWhenOthersCouldNotHaveMadeIt)
{
    // below: where the destination lies beyond the link ("" for the link itself).
    struct Case { const char* name; bool shared; bool plantedByUser; bool followed; const char* below; };

    for (auto c : { Case { "administrator's link",               false, false, true,  "Plug-Ins" },
                    Case { "administrator's link as the folder", false, false, true,  "" },
                    Case { "standard user's link, shared folder", true,  true,  false, "Plug-Ins" },
                    Case { "root's link, shared folder",          true,  false, false, "Plug-Ins" } })
    {
        SCOPED_TRACE (c.name);
        dialogs.shown.clear();
        const auto base = platform.root.getChildFile (c.name);
        const auto holder = c.shared ? makeSharedFolder (base.getChildFile ("Common Files")) : base.getChildFile ("Common Files");
        holder.createDirectory();
        const auto otherDisk = base.getChildFile ("D/VST3");
        otherDisk.getChildFile ("Plug-Ins").createDirectory();

        const auto link = holder.getChildFile ("VST3");

        if (c.plantedByUser)
            plantLink (link, otherDisk);
        else
            ASSERT_TRUE (otherDisk.createSymbolicLink (link, true));

        const juce::String below (c.below);
        const auto targets = targetsIn (below.isEmpty() ? link : link.getChildFile (below));
        const auto result = install (v1, targets);
        const auto written = (below.isEmpty() ? otherDisk : otherDisk.getChildFile (below)).getChildFile ("Oskel.dll");

        EXPECT_EQ (written.existsAsFile(), c.followed);
        EXPECT_EQ (wasRefused(), ! c.followed);
        EXPECT_EQ (result.notInstalled.isEmpty(), c.followed);

        if (c.followed)
        {
            EXPECT_EQ (fileData (written), entryData (v1.archive, "VST 64bit/Oskel.dll"));
        }
    }
}
