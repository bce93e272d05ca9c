#pragma once

// Rows of every kind over a test owner, for the tests of the rows' engine operations (removal,
// install and uninstall through the row, as the wizard's passes call them), and a user who
// cancels the search window.

#include "engine/EngineTestSupport.h"
#include "support/TestOwner.h"

namespace engine_test
{

//==============================================================================
/** Clicks the "Cancel" button of the folder-walk window each time one is showing, as a user who
    gives up on a long search would, until the given number of searches has been cancelled. */
class SearchCanceller : private juce::Timer
{
public:
    explicit SearchCanceller (int searchesToCancel) : remaining (searchesToCancel)
    {
        startTimer (10);
    }

    ~SearchCanceller() override     { stopTimer(); }

    int getNumCancelled() const noexcept    { return cancelled; }

private:
    void timerCallback() override
    {
        auto* window = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());

        if (window == nullptr || window == lastCancelled)
            return;

        for (auto* child : window->getChildren())
        {
            if (auto* button = dynamic_cast<juce::Button*> (child))
            {
                if (button->getButtonText() == "Cancel")
                {
                    lastCancelled = window;
                    button->triggerClick();
                    ++cancelled;

                    if (--remaining <= 0)
                        stopTimer();

                    return;
                }
            }
        }
    }

    int remaining, cancelled = 0;
    juce::Component::SafePointer<juce::AlertWindow> lastCancelled;
};

//==============================================================================
/** A temporary machine with an owner whose archive is zip, and rows placed in folders. */
struct EngineFixture : public ::testing::Test
{
    explicit EngineFixture (const ZipBuilder& zip = makeProductZip())
        : owner (std::make_unique<TestOwner> (platform, zip))
    {
    }

    template <typename Kind>
    std::unique_ptr<Kind> makeRow (const juce::File& destination)
    {
        auto row = owner->make<Kind>();
        row->getFolderChooser().setCurrentFile (destination, false, juce::dontSendNotification);
        return row;
    }

    /** Destroys the owner, which writes the settings file, and returns its values. */
    juce::StringPairArray closeAndReadSettings()
    {
        owner.reset();

        juce::StringPairArray values (false);
        auto xml = juce::parseXML (PluginSetupProperties::getSettingsFile());

        if (xml != nullptr)
            for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
                values.set (value->getStringAttribute ("name"), value->getStringAttribute ("val"));

        return values;
    }

    /** The message boxes shown, as "title|message" strings. */
    juce::StringArray boxes() const
    {
        juce::StringArray result;

        for (auto& s : dialogs.shown)
            result.add (s.title + "|" + s.message);

        return result;
    }

    TestPlatform platform;
    ScriptedDialogs dialogs;
    std::unique_ptr<TestOwner> owner;
};

} // namespace engine_test
