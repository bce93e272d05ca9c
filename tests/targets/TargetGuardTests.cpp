// What every step refuses before it touches anything: a row without a folder, and an item
// that would not lie directly in its folder. And a plug-in file an earlier installation left
// read-only, which Windows neither deletes nor replaces as it stands.

#include "RowEngineSupport.h"
#include "targets/InstallPlan.h"

using namespace engine_test;

namespace
{
    enum class Step { plan, install, uninstall, removal };

    const char* nameOf (Step step)
    {
        switch (step)
        {
            case Step::plan:        return "plan";
            case Step::install:     return "install";
            case Step::uninstall:   return "uninstall";
            case Step::removal:     return "removal";
        }

        return "";
    }

    /** The names of what lies directly in folder, links included, sorted. */
    juce::StringArray entriesIn (const juce::File& folder)
    {
        juce::StringArray names;

        for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*",
                                                    juce::File::FollowSymlinks::no))
            names.add (f.getFileName());

        names.sort (true);
        return names;
    }

    /** Runs one step on row as the wizard's pass would; the plan lands in plan. */
    bool runStep (Step step, PluginLocationInstaller& row, InstallPlan& plan)
    {
        switch (step)
        {
            case Step::plan:        row.addToPlan (plan, true); return true;
            case Step::install:     return row.installTarget();
            case Step::uninstall:   return row.uninstallTarget();
            case Step::removal:     return row.removeInstalledItem();
        }

        return false;
    }

    constexpr Step allSteps[] = { Step::plan, Step::install, Step::uninstall, Step::removal };

    /** Every file below folder with its content. */
    juce::StringArray snapshotOf (const juce::File& folder)
    {
        juce::StringArray files;

        for (const auto& name : filesBelow (folder))
            files.add (name + "=" + folder.getChildFile (name).loadFileAsString());

        return files;
    }

    struct TargetGuardTest : public EngineFixture
    {
        std::vector<std::unique_ptr<PluginLocationInstaller>> makeRows (TestOwner& o, const juce::File& folder)
        {
            std::vector<std::unique_ptr<PluginLocationInstaller>> rows;
            rows.push_back (o.make<LibraryInstaller>());
            rows.push_back (o.make<PlugLocationInstallerVST_32>());
            rows.push_back (o.make<PlugLocationInstallerAAX_64>());

            for (auto& row : rows)
                row->getFolderChooser().setCurrentFile (folder, false, juce::dontSendNotification);

            return rows;
        }
    };
}

TEST_F (TargetGuardTest, NoStepActsOnARowWithoutAFolder)
{
    for (auto step : allSteps)
    {
        for (auto& row : makeRows (*owner, {}))
        {
            SCOPED_TRACE (juce::String (nameOf (step)) + " of " + row->getItemName());
            ASSERT_EQ (row->getDestinationFolder(), juce::File());

            FaultyFileSystem fs;
            InstallPlan plan;
            owner->log.clear();
            dialogs.shown.clear();

            EXPECT_TRUE (runStep (step, *row, plan));
            EXPECT_EQ (fs.changes, 0);
            EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
            EXPECT_EQ (row->getStatusText(), "");
            EXPECT_EQ (plan.itemsToCreate.size() + plan.itemsToReplace.size() + plan.foldersToCreate.size(), 0);
            EXPECT_TRUE (plan.drives.empty());
        }
    }
}

TEST_F (TargetGuardTest, AnItemOutsideItsFolderIsAnInternalErrorAndNothingIsTouched)
{
    const auto base = platform.programFiles.getChildFile ("Wendral");
    const auto folder = base.getChildFile ("Plugins");
    ASSERT_TRUE (folder.createDirectory());

    // Product names that would lead a step out of the folder, or deeper into it.
    for (const juce::String product : { "../Oskel", "Sub/Oskel", "..\\Oskel", "C:Oskel" })
    {
        TestOwner broken (platform, makeProductZip(), product);

        for (auto step : { Step::install, Step::uninstall, Step::removal })
        {
            for (auto& row : makeRows (broken, folder))
            {
                SCOPED_TRACE (juce::String (nameOf (step)) + " of " + row->getItemName());

                // Whatever the name reaches already exists, with the user's bytes in it.
                const auto reached = folder.getChildFile (row->getItemName());
                const bool inside = reached.getParentDirectory() == folder;

                if (! inside && reached != base && reached != platform.programFiles)
                {
                    reached.getParentDirectory().createDirectory();
                    writeText (reached, "the user's own");
                }

                const auto before = snapshotOf (base);
                FaultyFileSystem fs;
                dialogs.shown.clear();

                InstallPlan plan;
                EXPECT_FALSE (runStep (step, *row, plan));
                ASSERT_EQ (dialogs.shown.size(), 1u) << boxes().joinIntoString ("\n");
                EXPECT_EQ (dialogs.shown[0].title, "Internal Error");
                EXPECT_EQ (dialogs.shown[0].message, "Please contact support: Error Number: 64251\n" + row->getItemName());
                EXPECT_EQ (fs.changes, 0);
                EXPECT_EQ (snapshotOf (base), before);
                EXPECT_EQ (row->getStatusText(), "");
            }
        }
    }
}

//==============================================================================
TEST_F (TargetGuardTest, AReadOnlyPluginFileIsReplacedAndRemovedAsOnWindows)
{
    const auto folder = platform.programFiles.getChildFile ("VSTPlugins");
    auto row = makeRow<PlugLocationInstallerVST_32> (folder);
    const auto plugin = folder.getChildFile ("Oskel.dll");

    FaultyFileSystem fs;
    fs.readOnlyBlocks = true;

    // An update over the earlier installation's read-only plug-in.
    writeText (plugin, "old build");
    ASSERT_TRUE (plugin.setReadOnly (true, false));

    EXPECT_TRUE (row->installTarget());
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
    EXPECT_EQ (plugin.loadFileAsString(), "vst2 32-bit binary");
    EXPECT_EQ (row->getStatusText(), "finished");

    // Its uninstall.
    ASSERT_TRUE (plugin.setReadOnly (true, false));
    EXPECT_TRUE (row->uninstallTarget());
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
    EXPECT_FALSE (plugin.exists());
}

TEST_F (TargetGuardTest, AReadOnlyBundleIsReplacedAndRemovedAsOnWindows)
{
    const auto folder = platform.programFiles.getChildFile ("Avid");
    auto row = makeRow<PlugLocationInstallerAAX_64> (folder);
    const auto bundle = folder.getChildFile ("Oskel.aaxplugin");
    const auto binary = bundle.getChildFile ("Contents/x64/Oskel.aaxplugin");

    FaultyFileSystem fs;
    fs.readOnlyBlocks = true;

    // An update over the earlier installation's bundle, whose files are read-only.
    const auto markReadOnly = [&]
    {
        for (const auto& f : bundle.findChildFiles (juce::File::findFiles, true))
            ASSERT_TRUE (f.setReadOnly (true, false));
    };

    writeText (binary, "old build");
    writeText (bundle.getChildFile ("desktop.ini"), "old");
    markReadOnly();

    EXPECT_TRUE (row->installTarget());
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
    EXPECT_EQ (binary.loadFileAsString(), "aax 64-bit binary");
    EXPECT_EQ (row->getStatusText(), "finished");

    // The old bundle is gone too, not only out of the way: the new one is all the folder holds.
    EXPECT_EQ (entriesIn (folder), juce::StringArray { "Oskel.aaxplugin" });

    // Its uninstall, which leaves nothing of it anywhere in the folder.
    markReadOnly();
    owner->log.clear();
    EXPECT_TRUE (row->uninstallTarget());
    EXPECT_TRUE (dialogs.shown.empty()) << boxes().joinIntoString ("\n");
    EXPECT_FALSE (bundle.exists());
    EXPECT_EQ (entriesIn (folder), juce::StringArray());
    EXPECT_FALSE (owner->log.joinIntoString ("\n").contains ("Could not remove")) << owner->log.joinIntoString ("\n");
}
