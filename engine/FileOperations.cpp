#include "engine/FileOperations.h"
#include "platform/Dialogs.h"

int showRetryPrompt (const juce::String& message)
{
    return Dialogs::getCurrent().showYesNoCancelBox (juce::MessageBoxIconType::QuestionIcon, "An error has occurred",
                                                     message, "Retry", "Ignore", "Cancel Installation");
}

void showInternalError (juce::int64 errorNumber, const juce::String& detail)
{
    Dialogs::getCurrent().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error",
                                          "Please contact support: Error Number: " + juce::String (errorNumber) + "\n" + detail,
                                          {});
}

void showInternalError (juce::int64 errorNumber)
{
    Dialogs::getCurrent().showMessageBox (juce::MessageBoxIconType::InfoIcon, "Internal Error",
                                          "Please contact support: Error Number: " + juce::String (errorNumber), {});
}
