#pragma once

#include "platform/ScopedOverride.h"
#include <juce_gui_basics/juce_gui_basics.h>

class AlertWindowDialogs;

/** Every message box of the installer goes through the current Dialogs object.

    The real one runs JUCE's synchronous alert windows; tests install a scripted one
    that records what was shown and answers from a list.
*/
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    /** An information-style box with one button (empty text: the library's "OK"). */
    virtual void showMessageBox (juce::MessageBoxIconType icon,
                                 const juce::String& title,
                                 const juce::String& message,
                                 const juce::String& buttonText) = 0;

    /** Two buttons; true when the first one was chosen. */
    virtual bool showOkCancelBox (juce::MessageBoxIconType icon,
                                  const juce::String& title,
                                  const juce::String& message,
                                  const juce::String& button1Text,
                                  const juce::String& button2Text) = 0;

    /** Three buttons; returns 1 for the first, 2 for the second, 0 for the third or a dismissal. */
    virtual int showYesNoCancelBox (juce::MessageBoxIconType icon,
                                    const juce::String& title,
                                    const juce::String& message,
                                    const juce::String& button1Text,
                                    const juce::String& button2Text,
                                    const juce::String& button3Text) = 0;

    //==============================================================================
    static Dialogs& getCurrent();

    /** Installs other message boxes for the lifetime of this object (tests). */
    using ScopedOverride = Overridable<Dialogs, AlertWindowDialogs>::ScopedOverride;
};

/** The real message boxes: JUCE alert windows in their own modal loops. */
class AlertWindowDialogs : public Dialogs
{
public:
    void showMessageBox (juce::MessageBoxIconType, const juce::String&, const juce::String&,
                         const juce::String&) override;
    bool showOkCancelBox (juce::MessageBoxIconType, const juce::String&, const juce::String&,
                          const juce::String&, const juce::String&) override;
    int showYesNoCancelBox (juce::MessageBoxIconType, const juce::String&, const juce::String&,
                            const juce::String&, const juce::String&, const juce::String&) override;
};
