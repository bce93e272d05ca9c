#pragma once

#include "wizard/MainContentComponent.h"
#include "wizard/LicenseScreen.h"

/** What the tests reach inside the wizard: its members, by reference, and clicks that go
    through the button as a user's click does. */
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

    /** A click on button as a user's lands: only on a button that is there to be seen (a hidden
        one gets no click), and refused by the button itself while it is disabled. Returns once
        the click's action has run. */
    void buttonClicked (juce::Button* button)
    {
        for (juce::Component* c = button; c != nullptr && c != &wizard; c = c->getParentComponent())
            if (! c->isVisible())
                return;

        // The click arrives as a message; one posted after it arrives once the click's action
        // has run, or from inside the loops the action runs, which return before the click does.
        button->triggerClick();
        auto arrived = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([arrived] { *arrived = true; });

        while (! *arrived)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }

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
