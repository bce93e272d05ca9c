/*
 * Checks how the wizard arranges itself: positions at 800 by 600, behaviour when there is too
 * little room, which tiles an archive brings up and in what order, and how the system's bitness
 * and folder names decide the 64-bit program folder. Each test builds one or more TestWizards from
 * a ZIP, calls create and compares the component's members with fixed values. Changes to the fake
 * platform come before create, because the folders are read from the component straight after it.
 */
#include <gtest/gtest.h>

#include "support/TestWizard.h"

using R = juce::Rectangle<int>;

TEST (WizardLayout, BoundsAt800By600)
{
    TestWizard t (makeProductZip());
    auto& w = t.create();

    ASSERT_EQ (w.wizard.getBounds(), R (0, 0, 800, 600));
    EXPECT_EQ (w.licenseScreen->getBounds(), R (0, 100, 800, 500));
    // The two columns fill the width exactly: 10 + 385 + 10 + 385 + 10 = 800. The buttons end at
    // 510 + 80 = 590, which leaves the same 10-pixel margin at the bottom.
    EXPECT_EQ (w.cancelButton.getBounds(), R (10, 510, 385, 80));
    EXPECT_EQ (w.installButton.getBounds(), R (405, 510, 385, 80));
    EXPECT_EQ (w.uninstallButton.getBounds(), R (700, 80, 90, 20));
    EXPECT_EQ (w.progressComponent.getBounds(), R (200, 250, 400, 100));

    // Tiles run left to right, then down, with 10 pixels between them: 110 + 123 + 10 = 243 and
    // 243 + 123 + 10 = 376. The last row ends at 499, just above the buttons at 510.
    const R rows[] = { { 10, 110, 385, 123 }, { 405, 110, 385, 123 }, { 10, 243, 385, 123 },
                       { 405, 243, 385, 123 }, { 10, 376, 385, 123 }, { 405, 376, 385, 123 } };
    ASSERT_EQ (w.targets.size(), 6);

    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (w.targets[i]->getBounds(), rows[i]) << i;

    // These bounds are relative to the licence page, which starts at y = 100, so its buttons at
    // 410 appear at 510 in the window.
    auto& page = *w.licenseScreen;
    EXPECT_EQ (page.licenseEditor.getBounds(), R (10, 10, 780, 390));
    EXPECT_EQ (page.cancelButton.getBounds(), R (10, 410, 385, 80));
    EXPECT_EQ (page.agreeButton.getBounds(), R (405, 410, 385, 80));

    // "I Agree" lies exactly over "Install Now!" in the window.
    EXPECT_EQ (w.wizard.getLocalArea (&page, page.agreeButton.getBounds()), w.installButton.getBounds());
}

TEST (WizardLayout, TinySizesKeepEveryPartInsideItsParent)
{
    TestWizard t (makeProductZip());
    auto& w = t.create();

    // Every part the layout places keeps within its parent, or has no area at all: nothing is
    // drawn cut off outside the page. (JUCE makes negative sizes zero by itself.)
    for (auto size : { R (0, 0, 0, 0), R (0, 0, 30, 50), R (0, 0, 200, 110), R (0, 0, 800, 190), R (0, 0, 800, 600) })
    {
        w.wizard.setSize (size.getWidth(), size.getHeight());

        // The parts this layout places: the page's, the licence page's and each tile's own.
        const auto check = [&] (juce::Component& c, const char* what)
        {
            for (auto* child : c.getChildren())
            {
                // A part squeezed to nothing may have any position, so parts without area are left
                // out of the test.
                if (! child->getBounds().isEmpty())
                {
                    EXPECT_TRUE (c.getLocalBounds().contains (child->getBounds()))
                        << what << ": " << child->getBounds().toString() << " in " << c.getLocalBounds().toString()
                        << " at " << size.toString();
                }
            }
        };

        check (w.wizard, "page");
        check (*w.licenseScreen, "licence page");

        for (auto* row : w.targets)
            check (*row, "tile");
    }

    // A licence page of 110 pixels or less leaves the editor no height.
    w.licenseScreen->setSize (800, 110);
    // The margins and the button take 10 + 10 + 80 + 10 = 110 pixels, which is also why a page 500
    // high has an editor 390 high.
    EXPECT_EQ (w.licenseScreen->licenseEditor.getHeight(), 0);
}

TEST (WizardLayout, RowsFollowTheArchive)
{
    ZipBuilder zip = makeProductZip();
    TestWizard full (zip);
    full.create();

    juce::StringArray order;
    for (auto* r : full.inside->targets)
        order.add (r->getSettingsKeyName());

    EXPECT_EQ (order, juce::StringArray ({ "ContentLibrary", "VST_32", "VST_64", "VST3_32", "VST3_64", "AAX_64" }));

    ZipBuilder minimal;
    minimal.addFolder ("VST3 64bit");
    TestWizard onlyAlways (minimal);
    onlyAlways.create();

    // The archive has a single folder, yet two tiles are expected: the AAX_64 tile appears without
    // a folder of its own. Both sit in the first row, one per column.
    ASSERT_EQ (onlyAlways.inside->targets.size(), 2);
    EXPECT_EQ (onlyAlways.inside->targets[0]->getSettingsKeyName(), "VST3_64");
    EXPECT_EQ (onlyAlways.inside->targets[1]->getSettingsKeyName(), "AAX_64");
    EXPECT_EQ (onlyAlways.inside->targets[0]->getX(), 10);
    EXPECT_EQ (onlyAlways.inside->targets[1]->getX(), 405);
}

TEST (WizardLayout, SixtyFourBitRowsDisabledOnA32BitSystem)
{
    TestWizard t (makeProductZip(), false);
    auto& w = t.create();

    for (auto* r : w.targets)
        EXPECT_EQ (r->isEnabled(), ! r->is64Bit()) << r->getSettingsKeyName();

    EXPECT_EQ (w.programFiles64Folder, juce::File());
}

TEST (WizardLayout, ProgramFilesFoldersFollowTheX86Rule)
{
    // expected64 is a folder name below the platform's root, "<fallback>" for the platform's
    // fallback64, or empty when no 64-bit folder may be set.
    struct Case { const char* programFiles; bool system64; bool createPlain; const char* expected64; };

    for (auto c : { Case { "Program Files (x86)", true, true, "Program Files" },
                    Case { "Program Files (x86)", true, false, "<fallback>" },
                    Case { "Program Files (X86)", true, true, "" },          // the test is case-sensitive
                    Case { "Program Files (x86)", false, true, "" },
                    Case { "Program Files", true, true, "" } })
    {
        TestWizard t (makeProductZip(), c.system64);
        t.platform.programFiles = t.platform.root.getChildFile (c.programFiles);
        t.platform.programFiles.createDirectory();
        // Clears the plain folder first, so that createPlain alone decides whether it exists. In
        // the last case this is programFiles itself, deleted here and made again below.
        t.platform.root.getChildFile ("Program Files").deleteRecursively();

        if (c.createPlain)
            t.platform.root.getChildFile ("Program Files").createDirectory();

        auto& w = t.create();
        const juce::String expected (c.expected64);
        const auto want = expected == "<fallback>" ? t.platform.fallback64
                        : expected.isEmpty()       ? juce::File()
                                                   : t.platform.root.getChildFile (expected);

        EXPECT_EQ (w.programFilesFolder, t.platform.programFiles) << c.programFiles;
        EXPECT_EQ (w.programFiles64Folder, want) << c.programFiles << " 64-bit: " << c.system64;
    }
}
