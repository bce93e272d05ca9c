#include <gtest/gtest.h>

#include "app/AlertWindowDialogs.h"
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
    AlertWindowDialogs dialogs;

    struct Case
    {
        const char* title;
        const char* message;
        juce::StringArray buttons;
        std::function<void()> show;
    };

    const Case cases[] =
    {
        { "Internal Error", "Please contact support:\n\npath not found:\nVST3 64bit/Oskel.vst3", { "OK" },
          [&] { dialogs.showMessageBox (Dialogs::Icon::info, "Internal Error",
                                        "Please contact support:\n\npath not found:\nVST3 64bit/Oskel.vst3", "OK"); } },
        { "Please confirm the installation settings:", "Folders to create:\nC:\\VST\n", { "Install Now!", "Cancel" },
          [&] { dialogs.showOkCancelBox (Dialogs::Icon::question, "Please confirm the installation settings:",
                                         "Folders to create:\nC:\\VST\n", "Install Now!", "Cancel"); } },
        { "Could not remove:", "C:\\VST\\Oskel.dll", { "Retry", "Ignore", "Cancel Installation" },
          [&] { dialogs.showYesNoCancelBox (Dialogs::Icon::warning, "Could not remove:", "C:\\VST\\Oskel.dll",
                                            "Retry", "Ignore", "Cancel Installation"); } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        BoxReader reader;
        c.show();

        ASSERT_TRUE (reader.sawBox);
        EXPECT_EQ (reader.role, juce::AccessibilityRole::dialogWindow);
        EXPECT_EQ (reader.title, c.title);
        EXPECT_EQ (reader.description, juce::String (c.title) + ". " + c.message);

        // The message is an element of the box, and so is every button.
        EXPECT_TRUE (reader.reachableTitles.contains (reader.description)) << reader.reachableTitles.joinIntoString (" | ");

        for (auto& button : c.buttons)
            EXPECT_TRUE (reader.reachableTitles.contains (button)) << button;
    }
}
