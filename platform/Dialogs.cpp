#include "platform/Dialogs.h"

Dialogs& Dialogs::getCurrent()
{
    return Overridable<Dialogs, AlertWindowDialogs>::getCurrent();
}

//==============================================================================
void AlertWindowDialogs::showMessageBox (juce::MessageBoxIconType icon, const juce::String& title,
                                         const juce::String& message, const juce::String& buttonText)
{
    juce::AlertWindow::showMessageBox (icon, title, message, buttonText);
}

bool AlertWindowDialogs::showOkCancelBox (juce::MessageBoxIconType icon, const juce::String& title,
                                          const juce::String& message, const juce::String& button1Text,
                                          const juce::String& button2Text)
{
    return juce::AlertWindow::showOkCancelBox (icon, title, message, button1Text, button2Text,
                                               nullptr, nullptr);
}

int AlertWindowDialogs::showYesNoCancelBox (juce::MessageBoxIconType icon, const juce::String& title,
                                            const juce::String& message, const juce::String& button1Text,
                                            const juce::String& button2Text, const juce::String& button3Text)
{
    return juce::AlertWindow::showYesNoCancelBox (icon, title, message, button1Text, button2Text,
                                                  button3Text, nullptr, nullptr);
}
