#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class PayloadArchive;
class PluginSetupProperties;

/** What an install target needs from the component that owns it: the product's name, the
    program-files folders, the archive, the settings store, the setup log and the animator.
    The wizard is the real owner; tests provide their own. */
class TargetOwner
{
public:
    virtual ~TargetOwner() = default;

    virtual const juce::String& getProductName() const = 0;
    virtual juce::File getProgramFilesFolder() const = 0;
    virtual juce::File getProgramFiles64Folder() const = 0;

    virtual const PayloadArchive& getArchive() const = 0;
    virtual PluginSetupProperties& getProperties() = 0;
    virtual juce::ComponentAnimator& getAnimator() = 0;

    /** Adds one line to the setup log (and the progress display's status line). */
    virtual void appendLog (const juce::String& line) = 0;
};
