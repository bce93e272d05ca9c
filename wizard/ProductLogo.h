#pragma once

#include "payload/PayloadArchive.h"
#include <juce_gui_basics/juce_gui_basics.h>

/** The product's logo, drawn in the wizard's header. */
namespace ProductLogo
{
    /** The logo from "metaData/logo.svg" (SVG or any image JUCE decodes); when it is missing or
        cannot be decoded, the full name in white letters. A missing entry is also reported
        ("missing logo", exit code 2004). Never null. */
    std::unique_ptr<juce::Drawable> readLogo (const PayloadArchive& archive, const juce::String& fullName,
                                              juce::Typeface::Ptr typeface);

    /** The full name laid out on one line at height 30, as a white path. */
    std::unique_ptr<juce::Drawable> createSubstituteLogo (const juce::String& fullName, juce::Typeface::Ptr typeface);
}
