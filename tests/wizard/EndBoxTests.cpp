// The box at the end of a pass is all the user learns of it: what it says is compared with the
// disk as the pass left it, through the wizard's own pass and box, never through the function
// that words it alone.

#include <gtest/gtest.h>

#include "support/FaultyFileSystem.h"
#include "support/TestWizard.h"

namespace
{
    const juce::String bundleName ("Oskel.aaxplugin");

    /** The AAX bundle installed into folder, then the installer started again past "I Agree"
        with only that row ticked: ready for an update. */
    void installThenStartAgain (TestWizard& t, const juce::File& folder)
    {
        t.create();
        t.agree();
        t.selectOnly ({ "AAX_64" }, folder);
        t.dialogs.answer ({ 1 });
        t.inside->buttonClicked (&t.inside->installButton);
        ASSERT_EQ (t.dialogs.shown.back().title, "Installation has finished!");

        t.wizard.reset();
        t.create();
        t.agree();
        t.selectOnly ({ "AAX_64" }, folder);
        t.dialogs.shown.clear();
    }

    /** Each change an update makes where the system has no swap in one step (Windows), by its
        number, with the change numbered failAt made to fail: the update answered "Ignore". */
    std::vector<std::pair<int, juce::String>> changesOfAnUpdate (const juce::File& folder, int failAt)
    {
        TestWizard t (makeProductZip());
        installThenStartAgain (t, folder);

        FaultyFileSystem fs;
        fs.canExchange = false;
        fs.failAt = failAt;
        std::vector<std::pair<int, juce::String>> changes;
        fs.beforeChange = [&] (const juce::String& what) { changes.emplace_back (fs.changes, what); };

        t.dialogs.answer ({ 1, 2 });
        t.inside->buttonClicked (&t.inside->installButton);
        return changes;
    }

    /** The number of the first change after the one numbered after that moves an entry of
        prefix's folder whose name begins with prefix's (and ends in ".old" when old), or 0. */
    int numberOfMove (const std::vector<std::pair<int, juce::String>>& changes, int after,
                      const juce::File& prefix, bool old)
    {
        const auto start = "move " + prefix.getFullPathName();

        for (auto& [number, what] : changes)
            if (number > after && what.startsWith (start) && what.endsWith (".old") == old
                 && ! what.substring (start.length()).containsChar (juce::File::getSeparatorChar()))
                return number;

        return 0;
    }
}

TEST (EndBoxes, AnOldBundleThatCouldNotBePutBackIsNamedInTheBoxAndWaitsWhereItSays)
{
    const auto root = juce::File::createTempFile ("end-boxes");

    struct Case { const char* name; int answer; const char* title; };

    for (auto c : { Case { "Ignore", 2, "Installation is incomplete!" },
                    Case { "Cancel", 0, "Installation canceled!" } })
    {
        SCOPED_TRACE (c.name);
        const auto folder = root.getChildFile (c.name);
        const auto staged = folder.getChildFile ("trial").getChildFile (".pluginsetup~" + bundleName);

        // Where the new bundle moves in (an update that nothing disturbs), and where the old one
        // is put back when that fails (the same update with the move-in failing once).
        const int moveIn = numberOfMove (changesOfAnUpdate (folder.getChildFile ("trial"), 0), 0, staged, false);
        ASSERT_GT (moveIn, 0);
        folder.getChildFile ("trial").deleteRecursively();
        const int putBack = numberOfMove (changesOfAnUpdate (folder.getChildFile ("trial"), moveIn), moveIn, staged, true);
        ASSERT_GT (putBack, 0);

        TestWizard t (makeProductZip());
        installThenStartAgain (t, folder);

        // The new bundle cannot move in, and the old one, set aside a moment before, cannot be
        // put back: it waits beside its place, and the end box must say where.
        FaultyFileSystem fs;
        fs.canExchange = false;
        fs.failAt = moveIn;
        fs.alsoFailAt = putBack;

        t.dialogs.answer ({ 1, c.answer });
        t.inside->buttonClicked (&t.inside->installButton);

        ASSERT_EQ (fs.failed.size(), 2);
        ASSERT_TRUE (fs.failed[1].endsWith (".old")) << fs.failed[1];
        ASSERT_EQ (t.dialogs.shown.back().title, c.title);

        const auto aside = folder.findChildFiles (juce::File::findDirectories, false, ".pluginsetup~" + bundleName + "~*.old");
        ASSERT_EQ (aside.size(), 1) << "the old bundle waits beside its place";
        EXPECT_FALSE (folder.getChildFile (bundleName).exists());
        EXPECT_TRUE (aside[0].getChildFile ("Contents/x64/Oskel.aaxplugin").existsAsFile());

        const auto& box = t.dialogs.shown.back();
        EXPECT_TRUE (box.message.contains (aside[0].getFullPathName())) << box.message;
        EXPECT_TRUE (box.message.contains ("the next run of the installer puts it back")) << box.message;
    }

    root.deleteRecursively();
}
