#include "wizard/LicenseScreen.h"
#include "platform/Platform.h"

MainContentComponent::LicenseScreen::LicenseScreen (juce::String licenseText, MainContentComponent* o)
    : owner (o)
{
    licenseEditor.setMultiLine (true);
    licenseEditor.setReadOnly (true);
    licenseEditor.setText (licenseText, true);

    cancelButton.addListener (this);
    agreeButton.addListener (this);

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (agreeButton);
    addAndMakeVisible (licenseEditor);
}

MainContentComponent::LicenseScreen::~LicenseScreen() = default;

void MainContentComponent::LicenseScreen::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
}

void MainContentComponent::LicenseScreen::resized()
{
    const int w = getWidth(), h = getHeight();

    licenseEditor.setBounds (10, 10, juce::jmax (0, w - 20), juce::jmax (0, h - juce::jmin (h, 90) - 20));
    cancelButton.setBounds (10, h - 90, w / 2 - 15, 80);
    agreeButton.setBounds (w / 2 + 5, h - 90, w / 2 - 15, 80);
}

void MainContentComponent::LicenseScreen::buttonClicked (juce::Button* button)
{
    if (button == &agreeButton)
    {
        // Hidden at once, so a second click cannot reach it; a snapshot fades away.
        owner->animator.fadeOut (this, 1000);
        owner->postCommandMessage (1);
    }
    else if (button == &cancelButton)
    {
        Platform::getCurrent().quit();
    }
}
