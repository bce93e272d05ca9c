#pragma once

#include "appearance/MyLookAndFeel.h"
#include "payload/PayloadArchive.h"
#include "settings/PluginSetupProperties.h"
#include "targets/TargetKinds.h"

class InstallationLock;

/** The installer's whole user interface and the owner of all run-time state: the payload,
    the product's metadata, one row per installable target, the settings store, the progress
    display and the diagnostic log window.

    Its constructor is the start-up; afterwards it is driven by its buttons, the command
    message that "I Agree" posts, and the Ctrl+Alt click that opens the log. Tests reach inside
    through TestAccess alone.
*/
class MainContentComponent final : public juce::Component,
                                   public TargetOwner
{
public:
    MainContentComponent (juce::String commandLine, MyLookAndFeel* lookAndFeel);

    /** Start-up over the given payload pieces instead of the embedded ones. */
    MainContentComponent (juce::String commandLine, MyLookAndFeel* lookAndFeel, const PayloadPieces& pieces);

    ~MainContentComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void handleCommandMessage (int commandId) override;

    /** Screen readers meet the wizard as a group named after the page in front
        (MainContentComponent_Accessibility.cpp). */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    std::unique_ptr<juce::ComponentTraverser> createFocusTraverser() override;

    /** The name of the page in front: the licence, the rows, or a phase at work. */
    juce::String getPageTitle() const;

    //==============================================================================
    // Archive queries
    juce::InputStream* createStreamForEntry (const juce::String& name) const  { return payload.createStreamForEntry (name); }
    bool hasEntryStartingWith (const juce::String& prefix) const              { return payload.hasEntryStartingWith (prefix); }
    juce::String readEntryAsText (const juce::String& name) const             { return payload.readEntryAsText (name); }
    juce::int64 getEntryBytesUnder (const juce::String& prefix) const         { return payload.getEntryBytesUnder (prefix); }

    /** Writes the archive folder under prefix into folder (which must exist). */
    juce::Result extractArchiveFolder (const juce::String& prefix, const juce::File& folder);

    //==============================================================================
    /** The plan over all rows: what installing (or, with install false, uninstalling) would do. */
    InstallPlan buildPlan (bool install);

    /** Adds one line to the setup log; a changed line also becomes the progress status line. */
    void appendLog (const juce::String& line) override;

    /** True while a phase or pass runs: nothing may start another one, and the window does not close. */
    bool isBusy() const noexcept { return busy; }

    /** The user or the system asked to end the run (Cancel, the title bar, the session ending).
        Nothing starts any more; the quit is posted at once when no phase runs, otherwise when the
        running one allows: the end of the preparation, the summary box's answer (no pass starts
        after it), the end of the pass. */
    void requestQuit();

    /** True once the run is ending: a quit was asked for, or a failure asked the application to
        end (exitWithCode). No click, key or screen-reader action starts anything any more. */
    bool isEnding() const;

    // TargetOwner
    const juce::String& getProductName() const override         { return productName; }
    juce::File getProgramFilesFolder() const override           { return programFilesFolder; }
    juce::File getProgramFiles64Folder() const override         { return programFiles64Folder; }
    const PayloadArchive& getArchive() const override           { return payload; }
    PluginSetupProperties& getProperties() override             { return properties; }
    juce::ComponentAnimator& getAnimator() override             { return animator; }

    //==============================================================================
    /** The box in the middle of the page with a bar, a percentage and the latest log line. */
    class ProgressComponent : public juce::Component
    {
    public:
        ProgressComponent();
        ~ProgressComponent() override;

        void paint (juce::Graphics&) override;

        /** A progress bar to screen readers: the progress as its value, the status line as its description. */
        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

        /** Shows p (hidden at 1.0 and above), repaints, then runs the message loop for 50 ms. */
        void setProgress (float p);

        float getProgress() const noexcept                   { return progress; }
        juce::String getText() const;

        juce::String statusLine;

    private:
        float progress = 1.0f;
        JUCE_DECLARE_NON_COPYABLE (ProgressComponent)
    };

    /** The header's text (product, edition and version) for screen readers; the wizard draws
        it, this component draws nothing and takes no clicks. */
    class HeaderText : public juce::Component
    {
    public:
        HeaderText();
        ~HeaderText() override;

        std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    private:
        JUCE_DECLARE_NON_COPYABLE (HeaderText)
    };

    class LicenseScreen;

    /** The titles of the boxes of the machine-wide lock: another installer holds it ("Retry",
        "Cancel"), or it cannot be made at all. */
    static const juce::String anotherInstallationTitle, cannotLockTitle;

    /** The one way in for tests: declared here, defined by them (tests/support/WizardAccess.h). */
    struct TestAccess;

private:
    //==============================================================================
    /** The command message that "I Agree" posts: the preparation runs when it arrives. */
    static constexpr int agreedCommandId = 1;

    void startUp (const PayloadPieces& pieces);
    void readProgramFilesFolders();
    void createTargets();
    void runInstall();
    void runUninstall();
    void setBusy (bool);
    void runPass (bool install);

    /** Takes the machine-wide lock for a phase that changes the disk; while another installer
        holds it the user may "Retry" or "Cancel". Nothing when the user cancels, or the lock
        cannot be made (logged, and a box says so). */
    std::unique_ptr<InstallationLock> holdInstallationLock();

    /** Makes button run action when clicked, unless a phase or pass is running or the run is
        ending: message loops run during every phase, and a click that arrives then starts nothing. */
    void whenIdle (juce::Button& button, std::function<void()> action);

    /** Tells screen readers which page is now in front. */
    void announcePage();

    /** What every row describes to the engine now, in the rows' order. */
    juce::Array<TargetWork> describeTargets();

    /** The rows as the last plan described them, each with the identity its folder had then:
        what the user confirms in the summary, and what the pass works on. */
    juce::Array<TargetWork> plannedWork;

    //==============================================================================
    juce::File programFilesFolder;
    juce::File programFiles64Folder;
    juce::String productName, fullName;
    ProgressComponent progressComponent;
    HeaderText headerText;
    juce::String startupLog;
    PayloadArchive payload;
    juce::String commandLine;
    juce::String userName;
    juce::TextButton cancelButton { "Cancel" }, installButton { "Install Now!" }, uninstallButton { "Uninstall" };
    juce::DocumentWindow logWindow { "Setup Log", juce::Colours::black, juce::DocumentWindow::allButtons, true };
    juce::TextEditor logEditor;
    juce::String productNameAdd, version, licenseText;
    std::unique_ptr<juce::Drawable> logo;
    std::unique_ptr<LicenseScreen> licenseScreen;
    juce::OwnedArray<PluginLocationInstaller> targets;
    PluginSetupProperties properties;
    MyLookAndFeel* myLookAndFeel;
    juce::ComponentAnimator animator;
    bool busy = false;
    bool quitRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainContentComponent)
};
