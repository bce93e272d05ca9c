// The remembered folder, in a folder every user may change, swapped for a link to root's own
// files while the summary box is open: the wizard's pass writes nothing behind the link, and its
// end box does not call the installation finished.

#include <gtest/gtest.h>

#include "support/TestWizard.h"

#include <sys/stat.h>
#include <unistd.h>

TEST (SwappedDestination, FolderSwappedForALinkAfterTheSummaryIsNotUsedAndNothingBehindItIsWritten)
{
    TestWizard t (makeProductZip());
    const auto share = t.platform.root.getChildFile ("srv/share");
    const auto vst = share.getChildFile ("VST");
    const auto victim = t.platform.root.getChildFile ("etc/victim");
    ASSERT_TRUE (vst.createDirectory().wasOk());
    ASSERT_TRUE (victim.createDirectory().wasOk());
    ::chmod (share.getFullPathName().toRawUTF8(), 0777);

    t.create();
    t.agree();
    t.selectOnly ({ "VST_64" }, vst);

    // What a standard user does once the summary is up: mv VST VST.moved; ln -s /etc/victim VST
    t.dialogs.onShow = [&] (const ScriptedDialogs::Shown& box)
    {
        if (box.title != "Please confirm the installation settings:")
            return;

        ASSERT_TRUE (vst.moveFileTo (share.getChildFile ("VST.moved")));
        ASSERT_TRUE (victim.createSymbolicLink (vst, true));
        ASSERT_EQ (::lchown (vst.getFullPathName().toRawUTF8(), 65534, 65534), 0);
    };

    t.dialogs.answer ({ 1 });
    t.inside->buttonClicked (&t.inside->installButton);

    EXPECT_EQ (victim.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0)
        << "nothing written behind the link; the boxes: " << t.dialogs.titles().joinIntoString (", ");
    EXPECT_TRUE (t.dialogs.titles().contains ("Folder not used"));
    EXPECT_NE (t.dialogs.shown.back().title, "Installation has finished!");
    EXPECT_NE (t.row ("VST_64")->getStatusText(), "finished");
}
