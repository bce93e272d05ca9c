#pragma once

#include "targets/TargetOwner.h"
#include "targets/InstallPlan.h"
#include "engine/TargetWork.h"

/** One installable part of the product (a plug-in in one format and bitness, or the content
    library): the tile the user ticks and points at a folder, and the model the plan and the
    installation engine ask for names, archive paths, destinations and file patterns.

    The six concrete kinds are in TargetKinds.h. The row's engine operations (removeInstalledItem,
    installTarget, uninstallTarget) describe the row to the engine (engine/Engine.h) and mark the
    row from what it reports.
*/
class PluginLocationInstaller : public juce::Component
{
public:
    explicit PluginLocationInstaller (TargetOwner* owner);
    ~PluginLocationInstaller() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** Screen readers meet the tile as a group named after its target ("Target: VST3 64bit"),
        whose description is the status text drawn in it. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;

    //==============================================================================
    virtual bool shouldHideSettings();
    virtual juce::String getDisplayName();
    virtual juce::String getFormatName() = 0;
    virtual bool is64Bit() = 0;
    virtual juce::File findInstallFolder() = 0;
    virtual juce::String getSettingsKeyName();
    virtual juce::String getArchivePath();
    virtual bool isFolderItem();
    virtual juce::String getFilePattern();
    virtual juce::String getItemName() = 0;
    virtual juce::File findVst3Folder (juce::String programFilesPath);
    virtual juce::File findVst2Folder (juce::String programFilesPath);

    //==============================================================================
    /** The one-time set-up: overlay, remembered folder, proposed folder, toggle text,
        and the check that the archive holds this target's payload. False when the user chose
        "Cancel Installation" at the prompt of an old item that could not be put back: the run
        ends there. Items in recovered were gone through by the journal's recovery already. */
    bool prepareTarget (const juce::Array<juce::File>& recovered = {});

    /** Puts back this row's item where a run cut short left it set aside in folder, and
        removes the other staging entries there; false at "Cancel Installation". */
    bool recoverInterruptedRun (const juce::String& folder, const juce::Array<juce::File>& recovered);

    /** After prepareTarget returned false: the old item that waits beside its place. */
    juce::File getItemLeftAside() const     { return itemLeftAside; }

    juce::File getDestinationFolder() const;
    bool isTargetEnabled() const;
    juce::File getInstallFile();
    void markFinished();

    juce::String getInstallLocationKey();
    juce::String getLegacyInstallLocationKey();

    /** Adds this target to the plan (Part of the installation summary). */
    void addToPlan (InstallPlan& plan, bool install);

    /** Bytes that this target's payload occupies once written (0 when unticked). */
    juce::int64 getRequiredBytes();

    //==============================================================================
    /** This row's work as the engine takes it: names, paths, the chosen folder, the toggle. */
    TargetWork describe();

    /** Removes what an earlier installation of this target left; false means stop the pass. */
    bool removeInstalledItem();

    /** Writes this target from the archive; false means stop the pass. */
    bool installTarget();

    /** Removes this target; false means stop the pass. */
    bool uninstallTarget();

    /** Shows what the engine reported for this row's step. */
    void applyOutcome (StepOutcome outcome);

    //==============================================================================
    const juce::String& getRememberedLocation() const noexcept   { return rememberedLocation; }
    const juce::String& getStatusText() const noexcept           { return statusText; }
    juce::ToggleButton& getInstallToggle() noexcept              { return installToggle; }
    juce::FilenameComponent& getFolderChooser() noexcept         { return folderChooser; }
    TargetOwner& getOwner() const noexcept                        { return *owner; }

    //==============================================================================
    /** The tile's toggle. Screen readers meet it as JUCE's own toggle, a check box, but its
        actions obey the clicks rule of the tile: a busy wizard keeps clicks away from its rows,
        and JUCE's toggle would be ticked all the same. */
    class InstallToggle : public juce::ToggleButton
    {
    public:
        InstallToggle();
        ~InstallToggle() override;

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        JUCE_DECLARE_NON_COPYABLE (InstallToggle)
    };

    //==============================================================================
    /** The folder chooser of a tile. Screen readers meet its drop-down and its "..." button
        under names that say which target they belong to: the drop-down alone would be read
        out as the folder it shows, and the button as "...". */
    class FolderChooser : public juce::FilenameComponent
    {
    public:
        FolderChooser();
        ~FolderChooser() override;

        /** Names the folder field and its "..." button after the target called name. */
        void setTargetName (const juce::String& name);

        /** The folder field's name and the "..." button's, for the target called name. */
        static juce::String getFieldTitleFor (const juce::String& name);
        static juce::String getBrowseTitleFor (const juce::String& name);

        void lookAndFeelChanged() override;
        void focusOfChildComponentChanged (FocusChangeType) override;
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        juce::ComboBox* getFolderBox() const;
        juce::Button* getBrowseButton() const;
        void applyNames();

        juce::String targetName;
        juce::Component::SafePointer<juce::Button> guardedBrowseButton;
        JUCE_DECLARE_NON_COPYABLE (FolderChooser)
    };

    //==============================================================================
    /** Translucent cover over the folder chooser of targets whose folder should normally not
        be changed; the first click explains why, then the cover fades away for good. */
    class HideSettingsComponent : public juce::Component
    {
    public:
        explicit HideSettingsComponent (TargetOwner* owner);
        ~HideSettingsComponent() override;

        void paint (juce::Graphics&) override;
        void mouseDown (const juce::MouseEvent&) override;

        /** Screen readers meet the cover as a button that does what a click does. */
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        /** The message the first click shows, which the cover's handler also reads out. */
        static juce::String getMessage();

    private:
        void explainAndFade();

        TargetOwner* owner;
        JUCE_DECLARE_NON_COPYABLE (HideSettingsComponent)
    };

    HideSettingsComponent& getHideSettings() noexcept             { return hideSettings; }

protected:
    juce::String rememberedLocation;
    juce::File itemLeftAside;
    TargetOwner* owner;
    HideSettingsComponent hideSettings;
    FolderChooser folderChooser;
    InstallToggle installToggle;
    juce::String statusText;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PluginLocationInstaller)
};

/** True when folder is a VST3 package: a folder holding Contents/x86_64-win/<its own name> as a file. */
bool isVst3Package (juce::File folder);
