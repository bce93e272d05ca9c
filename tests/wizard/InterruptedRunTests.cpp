// The preparation after a run that was killed in a folder chosen for that run alone: no row
// proposes that folder again, and the old item is put back there all the same.

#include <gtest/gtest.h>

#include "support/FaultyFileSystem.h"
#include "support/TestWizard.h"

namespace
{
    const juce::String bundleName ("Oskel.aaxplugin");

    /** The AAX bundle installed into folder by a whole run of the wizard. */
    void installInto (TestWizard& t, const juce::File& folder)
    {
        t.create();
        t.agree();
        t.selectOnly ({ "AAX_64" }, folder);
        t.dialogs.answer ({ 1 });
        t.inside->buttonClicked (&t.inside->installButton);
        ASSERT_EQ (t.dialogs.shown.back().title, "Installation has finished!");
        t.wizard.reset();
    }
}

TEST (InterruptedRun, ThePreparationPutsBackAnOldBundleInAFolderChosenForTheKilledRunOnly)
{
    TestWizard t (makeProductZip());
    const auto once = t.platform.root.getChildFile ("Chosen once");
    const auto usual = t.platform.root.getChildFile ("Usual");
    const auto item = once.getChildFile (bundleName);

    installInto (t, once);
    installInto (t, usual);     // remembered from now on

    // The update into the other folder dies just after the old bundle went aside, where the
    // system swaps nothing in one step.
    {
        FaultyFileSystem fs;
        fs.canExchange = false;
        fs.beforeChange = [&] (const juce::String& what)
        {
            if (what == "move " + item.getFullPathName())
                fs.dieAfter = fs.changes;
        };

        t.create();
        t.agree();
        t.selectOnly ({ "AAX_64" }, once);
        t.dialogs.answer ({ 1 });
        EXPECT_THROW (t.inside->buttonClicked (&t.inside->installButton), DiedMidway);
        t.wizard.reset();
    }

    ASSERT_FALSE (item.exists()) << "the run died with the old bundle set aside";

    t.create();
    t.agree();

    EXPECT_EQ (t.row ("AAX_64")->getDestinationFolder(), usual) << "no row proposes that folder";
    ASSERT_TRUE (item.isDirectory()) << "put back by the preparation";
    EXPECT_TRUE (item.getChildFile ("Contents/x64/Oskel.aaxplugin").existsAsFile());
    EXPECT_TRUE (once.findChildFiles (juce::File::findFilesAndDirectories, false, ".pluginsetup~*").isEmpty());
    EXPECT_TRUE (t.inside->logEditor.getText().contains ("Put back: ")) << t.inside->logEditor.getText();
}
