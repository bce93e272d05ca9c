#pragma once

#include "platform/ScopedOverride.h"
#include <juce_core/juce_core.h>

class ClosedDialogs;

/** Every message box of the installer goes through the current Dialogs object.

    The application installs the real one (JUCE's synchronous alert windows, app/); tests
    install a scripted one that records what was shown and answers from a list. This interface
    knows nothing of windows, so that the layers below the GUI can ask the user too.
*/
class Dialogs
{
public:
    virtual ~Dialogs() = default;

    /** The icon a box shows. */
    enum class Icon { none, question, warning, info };

    /** An information-style box with one button (empty text: the library's "OK"). */
    virtual void showMessageBox (Icon icon,
                                 const juce::String& title,
                                 const juce::String& message,
                                 const juce::String& buttonText) = 0;

    /** Two buttons; true when the first one was chosen. */
    virtual bool showOkCancelBox (Icon icon,
                                  const juce::String& title,
                                  const juce::String& message,
                                  const juce::String& button1Text,
                                  const juce::String& button2Text) = 0;

    /** Three buttons; returns 1 for the first, 2 for the second, 0 for the third or a dismissal. */
    virtual int showYesNoCancelBox (Icon icon,
                                    const juce::String& title,
                                    const juce::String& message,
                                    const juce::String& button1Text,
                                    const juce::String& button2Text,
                                    const juce::String& button3Text) = 0;

    //==============================================================================
    /** The installed dialogs; before any are installed, boxes that count as closed at once. */
    static Dialogs& getCurrent();

    /** Installs other message boxes for the lifetime of this object (the application, tests). */
    using ScopedOverride = Overridable<Dialogs, ClosedDialogs>::ScopedOverride;
};

/** What answers when no message boxes are installed: every box is closed at once, which
    counts as "Cancel" wherever there is a choice, so nothing goes ahead unasked. */
class ClosedDialogs : public Dialogs
{
public:
    void showMessageBox (Icon, const juce::String&, const juce::String&, const juce::String&) override {}
    bool showOkCancelBox (Icon, const juce::String&, const juce::String&, const juce::String&, const juce::String&) override  { return false; }
    int showYesNoCancelBox (Icon, const juce::String&, const juce::String&, const juce::String&,
                            const juce::String&, const juce::String&) override                                         { return 0; }
};
