/*
 * Drives the wizard's progress display and setup log directly and checks what the user would see.
 * Each test builds a wizard from a product zip through TestWizard, calls setProgress, appendLog or
 * mouseDown, then reads visibility, text or status line. LoopProbe shows whether a call let the
 * message loop run: it has to be created before that call, because its message must already be
 * queued.
 */
#include <gtest/gtest.h>

#include "support/TestWizard.h"
#include "settings/SystemInfoReport.h"

namespace
{
    /** Posts a message and tells whether a message loop has run since. */
    struct LoopProbe
    {
        LoopProbe()
        {
            // The callback holds its own copy of the shared pointer, so it can still run after the
            // probe has gone out of scope.
            auto flag = delivered;
            juce::MessageManager::callAsync ([flag] { *flag = true; });
        }

        bool ran() const { return *delivered; }

        std::shared_ptr<bool> delivered = std::make_shared<bool> (false);
    };

    juce::MouseEvent clickWith (juce::Component& c, juce::ModifierKeys mods)
    {
        auto source = juce::Desktop::getInstance().getMainMouseSource();
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (source, { 50.0f, 50.0f }, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                 &c, &c, now, { 50.0f, 50.0f }, now, 1, false);
    }
}

TEST (Progress, TextAndVisibility)
{
    TestWizard t (makeProductZip());
    auto& p = t.create().progressComponent;

    EXPECT_FALSE (p.isVisible());

    struct Case { float value; bool visible; const char* percent; };

    // The percentage is cut, not rounded, so 0.999 gives 99%. From 1.0 on the display hides, yet
    // its text still follows the value and is not capped: 1.5 reads 150%.
    for (auto c : { Case { 0.0f, true, "0%" }, Case { 0.5f, true, "50%" }, Case { 0.999f, true, "99%" },
                    Case { 1.0f, false, "100%" }, Case { 1.5f, false, "150%" } })
    {
        p.setProgress (c.value);
        EXPECT_EQ (p.isVisible(), c.visible) << c.value;
        EXPECT_TRUE (p.getText().startsWith (juce::String (c.percent) + "\n\n")) << p.getText();
    }
}

TEST (Progress, SetProgressRunsTheMessageLoop)
{
    TestWizard t (makeProductZip());
    auto& p = t.create().progressComponent;

    LoopProbe probe;
    p.setProgress (0.25f);
    EXPECT_TRUE (probe.ran());
}

TEST (SetupLog, SameLineTwiceIsAppendedTwiceButPausesOnce)
{
    TestWizard t (makeProductZip());
    auto& w = t.create();
    w.logEditor.setText ({});

    LoopProbe first;
    w.wizard.appendLog ("Create File: x");
    EXPECT_TRUE (first.ran());
    EXPECT_EQ (w.progressComponent.statusLine, "Create File: x");

    // The first probe has already fired, so a new one is needed. Repeating the previous line
    // leaves its message waiting in the queue.
    LoopProbe second;
    w.wizard.appendLog ("Create File: x");
    EXPECT_FALSE (second.ran());

    EXPECT_EQ (w.logEditor.getText(), "Create File: x\nCreate File: x\n");

    // An empty line differs from the last one, so the loop runs again and delivers the second
    // probe's message, still queued.
    w.wizard.appendLog ({});
    EXPECT_EQ (w.progressComponent.statusLine, "");
    EXPECT_TRUE (second.ran());
}

TEST (SetupLog, CtrlAltClickOpensTheLogWithReportCommandLineAndStartupLog)
{
    TestWizard t (makeProductZip());
    auto& w = t.create ("/S --quiet");

    w.wizard.mouseDown (clickWith (w.wizard, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier)));
    EXPECT_FALSE (w.logWindow.isVisible());

    // Opening the log refills the editor, so this line must be gone afterwards.
    w.wizard.appendLog ("logged before the window opened");
    w.wizard.mouseDown (clickWith (w.wizard, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier)));
    ASSERT_TRUE (w.logWindow.isVisible());

    // The editor keeps line breaks as "\n" whatever the report's separators were.
    const auto text = w.logEditor.getText().replace ("\r\n", "\n");
    EXPECT_TRUE (text.startsWith ("\nTime and date:")) << text.substring (0, 40);
    EXPECT_TRUE (text.contains ("\nLocal temp folder:" + juce::File::getSpecialLocation (juce::File::tempDirectory).getFullPathName()
                                + "\n\n\nCommandLine:/S --quiet\n" + w.startupLog));
    EXPECT_TRUE (text.endsWith (w.startupLog));
    EXPECT_FALSE (text.contains ("logged before the window opened"));

    w.wizard.appendLog ("after");
    EXPECT_TRUE (w.logEditor.getText().endsWith (w.startupLog + "after\n"));

    // A second opening starts afresh: the header once, the later lines gone.
    w.wizard.mouseDown (clickWith (w.wizard, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::altModifier)));
    EXPECT_FALSE (w.logEditor.getText().contains ("after\n"));
    // First and last position differ as soon as the heading occurs twice.
    EXPECT_EQ (w.logEditor.getText().indexOf ("CommandLine:"), w.logEditor.getText().lastIndexOf ("CommandLine:"));
}
