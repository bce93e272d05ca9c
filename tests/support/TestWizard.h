#pragma once

#include "support/TestArchive.h"
#include "support/TestPlatform.h"
#include "support/ScriptedDialogs.h"
#include "support/WizardAccess.h"
#include <optional>

/** The real wizard over a payload built by the test, on a temporary machine with scripted
    message boxes. */
struct TestWizard
{
    explicit TestWizard (const ZipBuilder& zip, bool is64Bit = true)
        : TestWizard (zip.toMemory(), is64Bit)
    {
    }

    /** Over the bytes of a ZIP, which may be damaged. */
    explicit TestWizard (juce::MemoryBlock zipBytes, bool is64Bit = true)
        : payload (std::move (zipBytes))
    {
        platform.is64Bit = is64Bit;
    }

    /** Starts the wizard up; what it returns reaches inside it. */
    MainContentComponent::TestAccess& create (const juce::String& commandLine = "--test")
    {
        inside.reset();
        wizard = std::make_unique<MainContentComponent> (commandLine, &lookAndFeel, payload.pieces());
        inside.emplace (*wizard);
        return *inside;
    }

    /** "I Agree" and the preparation it starts, as the command message would run it. */
    void agree()
    {
        inside->licenseScreen->agreeButton.triggerClick();
        pumpUntil ([this] { return inside->uninstallButton.isVisible(); });
    }

    template <typename Condition>
    static bool pumpUntil (Condition&& condition, int timeoutMs = 20000)
    {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (! condition() && juce::Time::getMillisecondCounter() < end)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

        return condition();
    }

    PluginLocationInstaller* row (const juce::String& formatAndBits)
    {
        for (auto* r : inside->targets)
            if ((r->getFormatName() + (r->is64Bit() ? "_64" : "_32")) == formatAndBits
                 || r->getSettingsKeyName() == formatAndBits)
                return r;

        return nullptr;
    }

    /** Ticks only the named rows and points every row at folder. */
    void selectOnly (juce::StringArray keys, const juce::File& folder)
    {
        for (auto* r : inside->targets)
        {
            r->getInstallToggle().setToggleState (keys.contains (r->getSettingsKeyName()), juce::dontSendNotification);
            r->getFolderChooser().setCurrentFile (folder, false, juce::dontSendNotification);
        }
    }

    TestPlatform platform;
    ScriptedDialogs dialogs;
    MyLookAndFeel lookAndFeel;
    TestPayload payload;
    std::unique_ptr<MainContentComponent> wizard;
    std::optional<MainContentComponent::TestAccess> inside;
};
