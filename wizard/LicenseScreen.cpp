/*
 * Shows the licence text above two buttons and passes the user's answer on to its owner. The
 * buttons look up onAgree and onCancel only when clicked, so the owner can set them after
 * construction, and a click without a callback does nothing. The page does not hide itself; that
 * is left to the callbacks.
 */
#include "wizard/LicenseScreen.h"

MainContentComponent::LicenseScreen::LicenseScreen (juce::String text)
{
    licenseEditor.setMultiLine (true);
    licenseEditor.setReadOnly (true);
    licenseEditor.setTitle ("Licence agreement");
    nameScrollBars (licenseEditor);
    licenseEditor.setText (text, true);

    agreeButton.onClick = [this] { if (onAgree != nullptr) onAgree(); };
    cancelButton.onClick = [this] { if (onCancel != nullptr) onCancel(); };

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (licenseEditor);
}

MainContentComponent::LicenseScreen::~LicenseScreen() = default;

// Searches at every depth, because a text editor keeps its scroll bars inside a nested viewport.
void MainContentComponent::LicenseScreen::nameScrollBars (juce::Component& parent)
{
    // A long licence gets a scroll bar, which screen readers read out too.
    for (auto* child : parent.getChildren())
    {
        if (auto* bar = dynamic_cast<juce::ScrollBar*> (child))
            bar->setTitle (bar->isVertical() ? "Scroll the licence agreement" : "Scroll the licence agreement sideways");

        nameScrollBars (*child);
    }
}

void MainContentComponent::LicenseScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
}

void MainContentComponent::LicenseScreen::resized()
{
    const int w = getWidth(), h = getHeight();

    const auto page = getLocalBounds();

    // At 800 x 500 the text is 780 x 390 and ends at 400, 10 above the buttons, which are 385 wide
    // with 10 between them. Intersecting cuts each part to a smaller page.
    licenseEditor.setBounds (juce::Rectangle<int> (10, 10, w - 20, h - juce::jmin (h, 90) - 20).getIntersection (page));
    cancelButton.setBounds (juce::Rectangle<int> (10, h - 90, w / 2 - 15, 80).getIntersection (page));
    agreeButton.setBounds (juce::Rectangle<int> (w / 2 + 5, h - 90, w / 2 - 15, 80).getIntersection (page));
}

std::unique_ptr<juce::AccessibilityHandler> MainContentComponent::LicenseScreen::createAccessibilityHandler()
{
    return createIgnoredAccessibilityHandler (*this);
}
