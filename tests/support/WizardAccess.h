#pragma once

#include "wizard/MainContentComponent.h"
#include "wizard/LicenseScreen.h"

/** What the tests reach inside the wizard: its members, by reference, and clicks that run a
    button's action at once, as the message loop would run it for a user's click. */
struct MainContentComponent::TestAccess
{
    explicit TestAccess (MainContentComponent& w)
        : wizard (w),
          programFilesFolder (w.programFilesFolder), programFiles64Folder (w.programFiles64Folder),
          productName (w.productName), fullName (w.fullName), productNameAdd (w.productNameAdd),
          version (w.version), licenseText (w.licenseText), startupLog (w.startupLog), commandLine (w.commandLine),
          progressComponent (w.progressComponent),
          cancelButton (w.cancelButton), installButton (w.installButton), uninstallButton (w.uninstallButton),
          logWindow (w.logWindow), logEditor (w.logEditor), logo (w.logo), licenseScreen (w.licenseScreen),
          targets (w.targets), properties (w.properties), animator (w.animator)
    {
    }

    /** A click on button, run at once. */
    void buttonClicked (juce::Button* button)    { button->onClick(); }

    MainContentComponent& wizard;
    juce::File& programFilesFolder;
    juce::File& programFiles64Folder;
    juce::String& productName;
    juce::String& fullName;
    juce::String& productNameAdd;
    juce::String& version;
    juce::String& licenseText;
    juce::String& startupLog;
    juce::String& commandLine;
    ProgressComponent& progressComponent;
    juce::TextButton& cancelButton;
    juce::TextButton& installButton;
    juce::TextButton& uninstallButton;
    juce::DocumentWindow& logWindow;
    juce::TextEditor& logEditor;
    std::unique_ptr<juce::Drawable>& logo;
    std::unique_ptr<LicenseScreen>& licenseScreen;
    juce::OwnedArray<PluginLocationInstaller>& targets;
    PluginSetupProperties& properties;
    juce::ComponentAnimator& animator;
};
