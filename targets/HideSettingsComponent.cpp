/*
 * A click on the cover and a screen reader's press end in the same step: a message box with the
 * reason, then a fade-out through the owner's animator that uncovers the folder chooser below.
 */
#include "targets/PluginLocationInstaller.h"
#include "platform/Dialogs.h"

PluginLocationInstaller::HideSettingsComponent::HideSettingsComponent (TargetOwner* o)
    : owner (o)
{
}

PluginLocationInstaller::HideSettingsComponent::~HideSettingsComponent() = default;

void PluginLocationInstaller::HideSettingsComponent::paint (juce::Graphics& g)
{
    // Alpha 0x4c is 76 of 255, about 30 percent, so the chooser stays readable underneath.
    g.fillAll (juce::Colour (0x4c808080));
}

void PluginLocationInstaller::HideSettingsComponent::mouseDown (const juce::MouseEvent&)
{
    explainAndFade();
}

juce::String PluginLocationInstaller::HideSettingsComponent::getMessage()
{
    return "It's not recommended to change the default installation folder.";
}

void PluginLocationInstaller::HideSettingsComponent::explainAndFade()
{
    Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Please note:", getMessage(), "OK");

    // Hidden at once, for good; a snapshot fades away.
    owner->getAnimator().fadeOut (this, 250);
}
