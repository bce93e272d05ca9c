/*
 * Puts the application's three kinds of message box on screen as JUCE alert windows. Each call
 * translates its icon, passes the texts through unchanged and hands JUCE's answer straight back to
 * the caller.
 */
#include "app/AlertWindowDialogs.h"

juce::MessageBoxIconType AlertWindowDialogs::toIconType (Icon icon)
{
    switch (icon)
    {
        case Icon::question:    return juce::MessageBoxIconType::QuestionIcon;
        case Icon::warning:     return juce::MessageBoxIconType::WarningIcon;
        case Icon::info:        return juce::MessageBoxIconType::InfoIcon;
        case Icon::none:        break;
    }

    // Reached for Icon::none and for a value outside the enumeration, so the result is defined for
    // whatever comes in.
    return juce::MessageBoxIconType::NoIcon;
}

void AlertWindowDialogs::showMessageBox (Icon icon, const juce::String& title,
                                         const juce::String& message, const juce::String& buttonText)
{
    juce::AlertWindow::showMessageBox (toIconType (icon), title, message, buttonText);
}

bool AlertWindowDialogs::showOkCancelBox (Icon icon, const juce::String& title,
                                          const juce::String& message, const juce::String& button1Text,
                                          const juce::String& button2Text)
{
    // With a null callback JUCE runs the box modally and the returned bool is the user's answer; a
    // callback would make the call return before a button is pressed.
    return juce::AlertWindow::showOkCancelBox (toIconType (icon), title, message, button1Text, button2Text,
                                               nullptr, nullptr);
}

int AlertWindowDialogs::showYesNoCancelBox (Icon icon, const juce::String& title,
                                            const juce::String& message, const juce::String& button1Text,
                                            const juce::String& button2Text, const juce::String& button3Text)
{
    // JUCE answers 1 for the first button, 2 for the second and 0 for the third or a dismissed
    // box.
    return juce::AlertWindow::showYesNoCancelBox (toIconType (icon), title, message, button1Text, button2Text,
                                                  button3Text, nullptr, nullptr);
}
