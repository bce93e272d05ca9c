#pragma once

#include "payload/PayloadArchive.h"

/** The product's metaData/ entries: what makes the installer install one particular product. */
namespace PackageMetadata
{
    /** Reads a required text entry. An empty result is a packaging fault: the "Something went
        wrong" box shows message, and the application is asked to end with exitCode. */
    juce::String readRequired (const PayloadArchive& archive, const juce::String& entryName,
                               const juce::String& message, int exitCode);

    /** Shows the "Something went wrong" box with message and asks the application to end with
        exitCode (the logo, wizard/ProductLogo.h, is reported this way too). */
    void reportMissing (const juce::String& message, int exitCode);
}
