#pragma once

#include "wizard/MainContentComponent.h"

/** The licence agreement, in front of everything until the user agrees. "I Agree" fades the
    page out and starts the wizard's preparation; "Cancel" ends the installer. */
class MainContentComponent::LicenseScreen : public juce::Component,
                                            public juce::Button::Listener
{
public:
    LicenseScreen (juce::String licenseText, MainContentComponent* owner);
    ~LicenseScreen() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    juce::TextEditor licenseEditor;
    juce::TextButton cancelButton { "Cancel" }, agreeButton { "I Agree" };

private:
    MainContentComponent* owner;

    JUCE_DECLARE_NON_COPYABLE (LicenseScreen)
};
