#pragma once

#include "platform/Dialogs.h"

/** Records every message box and answers from a script instead of showing anything.

    Answers are consumed in order by the two- and three-button boxes; when the script runs
    out, a box gets its "cancel" answer (false / 0), the same as closing it. */
class ScriptedDialogs : public Dialogs
{
public:
    enum class Kind { message, okCancel, yesNoCancel };

    struct Shown
    {
        Kind kind;
        Dialogs::Icon icon;
        juce::String title, message;
        juce::StringArray buttons;
    };

    void showMessageBox (Dialogs::Icon icon, const juce::String& title,
                         const juce::String& message, const juce::String& button) override
    {
        shown.push_back ({ Kind::message, icon, title, message, { button } });
        notify();
    }

    bool showOkCancelBox (Dialogs::Icon icon, const juce::String& title, const juce::String& message,
                          const juce::String& b1, const juce::String& b2) override
    {
        shown.push_back ({ Kind::okCancel, icon, title, message, { b1, b2 } });
        notify();
        return nextAnswer (0) == 1;
    }

    int showYesNoCancelBox (Dialogs::Icon icon, const juce::String& title, const juce::String& message,
                            const juce::String& b1, const juce::String& b2, const juce::String& b3) override
    {
        shown.push_back ({ Kind::yesNoCancel, icon, title, message, { b1, b2, b3 } });
        notify();
        return nextAnswer (0);
    }

    /** Queue answers: 1 = first button (OK / Retry), 2 = second (Ignore), 0 = cancel. */
    ScriptedDialogs& answer (std::initializer_list<int> codes)
    {
        for (auto c : codes)
            answers.push_back (c);
        return *this;
    }

    /** Forgets the answers not yet given. */
    void clearAnswers()     { answers.clear(); }

    juce::StringArray titles() const
    {
        juce::StringArray t;
        for (auto& s : shown)
            t.add (s.title);
        return t;
    }

    std::vector<Shown> shown;

    /** Called while each box is "open", after it has been recorded (to act as a user would meanwhile). */
    std::function<void (const Shown&)> onShow;

private:
    void notify()
    {
        if (onShow != nullptr)
            onShow (shown.back());
    }

    int nextAnswer (int whenEmpty)
    {
        if (answers.empty())
            return whenEmpty;

        auto a = answers.front();
        answers.erase (answers.begin());
        return a;
    }

    std::vector<int> answers;
    Dialogs::ScopedOverride installed { *this };
};
