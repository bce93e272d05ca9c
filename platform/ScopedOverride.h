#pragma once

#include <juce_core/juce_core.h>

/** The one-instance seam behind Platform and Dialogs: getCurrent() is the installed
    replacement if a test has installed one, otherwise the real implementation. */
template <typename Interface, typename Real>
class Overridable
{
public:
    static Interface& getCurrent()
    {
        if (auto* replacement = current())
            return *replacement;

        static Real real;
        return real;
    }

    /** Installs a replacement for the lifetime of this object. */
    class ScopedOverride
    {
    public:
        explicit ScopedOverride (Interface& replacement)  : previous (current())   { current() = &replacement; }
        ~ScopedOverride()                                                            { current() = previous; }

    private:
        Interface* previous;
        JUCE_DECLARE_NON_COPYABLE (ScopedOverride)
    };

private:
    static Interface*& current()
    {
        static Interface* replacement = nullptr;
        return replacement;
    }
};
