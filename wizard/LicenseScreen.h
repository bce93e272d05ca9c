#pragma once

#include "wizard/MainContentComponent.h"

/** The licence agreement, in front of everything until the user agrees. It reports the
    user's answer through onAgree ("I Agree": the wizard fades the page out and starts its
    preparation) and onCancel ("Cancel": the installer ends). */
class MainContentComponent::LicenseScreen final : public juce::Component
{
public:
    explicit LicenseScreen (juce::String text);
    ~LicenseScreen() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The page itself is no element for screen readers: they meet its text and buttons. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    std::function<void()> onAgree, onCancel;

    juce::TextEditor licenseEditor;
    juce::TextButton cancelButton { "Cancel" }, agreeButton { "I Agree" };

private:
    static void nameScrollBars (juce::Component& parent);

    JUCE_DECLARE_NON_COPYABLE (LicenseScreen)
};
