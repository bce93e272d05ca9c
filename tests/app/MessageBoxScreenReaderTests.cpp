#include <gtest/gtest.h>

#include "app/AlertWindowDialogs.h"
#include "engine/FileOperations.h"
#include "support/ScriptedDialogs.h"
#include "appearance/MyLookAndFeel.h"
#include "support/ScreenReaderView.h"

using namespace screen_reader;

namespace
{
    /** What a screen reader meets in the message box that is up, read from inside its modal
        loop; then closes the box as its first button would. */
    class BoxReader : private juce::Timer
    {
    public:
        BoxReader()             { startTimer (20); }
        ~BoxReader() override   { stopTimer(); }

        bool sawBox = false;
        juce::AccessibilityRole role = juce::AccessibilityRole::unspecified;
        juce::String title, description;
        juce::StringArray reachableTitles;

    private:
        void timerCallback() override
        {
            auto* box = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

            if (box == nullptr || ! box->isShowing())
                return;

            stopTimer();
            sawBox = true;

            if (auto* h = box->getAccessibilityHandler())
            {
                role = h->getRole();
                title = h->getTitle();
                description = h->getDescription();

                for (auto* element : reachable (h))
                    reachableTitles.add (element->getTitle());
            }

            box->exitModalState (1);
        }
    };

    /** The application's look, the default one as while the installer runs. */
    struct InstallerLook
    {
        InstallerLook()     { juce::LookAndFeel::setDefaultLookAndFeel (&look); }
        ~InstallerLook()    { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

        MyLookAndFeel look;
    };
}

TEST (MessageBoxScreenReader, EveryKindOfBoxIsAnnouncedWithItsTitleMessageAndButtons)
{
    InstallerLook look;

    // The installer's own boxes, each shown as the installer shows it.
    const std::function<void()> boxes[] =
    {
        [] { showInternalError (82468, "C:\\VST\\Library.Oskel"); },
        [] { showRetryPrompt (closeApplications + "Could not remove:\nC:\\VST\\Oskel.dll"); },
        [] { Dialogs::getCurrent().showOkCancelBox (Dialogs::Icon::question, "Please confirm the installation settings:",
                                                    "Folders to create:\nC:\\VST\n", "Install Now!", "Cancel"); },
    };

    for (auto& show : boxes)
    {
        // What the box is: its title, message and buttons, as the installer asks for them.
        ScriptedDialogs recorder;
        show();
        ASSERT_EQ (recorder.shown.size(), 1u);
        auto expected = recorder.shown.front();

        for (auto& button : expected.buttons)
            if (button.isEmpty())
                button = "OK";      // the library's text for a box's only button

        SCOPED_TRACE (expected.title);

        // The same box through the real dialogs, read from inside its modal loop.
        AlertWindowDialogs dialogs;
        Dialogs::ScopedOverride installed (dialogs);
        BoxReader reader;
        show();

        ASSERT_TRUE (reader.sawBox);
        EXPECT_EQ (reader.role, juce::AccessibilityRole::dialogWindow);
        EXPECT_EQ (reader.title, expected.title);
        EXPECT_EQ (reader.description, expected.title + ". " + expected.message);

        // The message is an element of the box, and so is every button.
        EXPECT_TRUE (reader.reachableTitles.contains (reader.description)) << reader.reachableTitles.joinIntoString (" | ");

        for (auto& button : expected.buttons)
            EXPECT_TRUE (reader.reachableTitles.contains (button)) << button;
    }
}
