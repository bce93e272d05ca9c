#pragma once

#include "platform/Dialogs.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The real message boxes: JUCE alert windows in their own modal loops. The application
    installs them for its whole run. */
class AlertWindowDialogs : public Dialogs
{
public:
    void showMessageBox (Icon, const juce::String&, const juce::String&, const juce::String&) override;
    bool showOkCancelBox (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&) override;
    int showYesNoCancelBox (Icon, const juce::String&, const juce::String&, const juce::String&,
                            const juce::String&, const juce::String&) override;

    static juce::MessageBoxIconType toIconType (Icon icon);
};
