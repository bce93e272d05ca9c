#include "wizard/MainContentComponent.h"
#include "wizard/LicenseScreen.h"
#include "engine/Staging.h"
#include "wizard/InstallSummary.h"
#include "payload/PackageMetadata.h"
#include "wizard/ProductLogo.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "settings/SystemInfoReport.h"
#include <optional>

const juce::String MainContentComponent::anotherInstallationTitle ("Another installation is running!");
const juce::String MainContentComponent::cannotLockTitle ("The installation cannot be locked!");

MainContentComponent::MainContentComponent (juce::String cmdLine, MyLookAndFeel* appLookAndFeel)
    : MainContentComponent (std::move (cmdLine), appLookAndFeel, getEmbeddedPayloadPieces())
{
}

MainContentComponent::MainContentComponent (juce::String cmdLine, MyLookAndFeel* appLookAndFeel,
                                            const PayloadPieces& pieces)
    : commandLine (std::move (cmdLine)),
      userName (juce::SystemStats::getLogonName()),
      myLookAndFeel (appLookAndFeel)
{
    startUp (pieces);
}

MainContentComponent::~MainContentComponent() = default;

void MainContentComponent::startUp (const PayloadPieces& pieces)
{
    addAndMakeVisible (headerText);
    setFocusContainerType (FocusContainerType::focusContainer);

    // Cancel is never refused: while a phase runs it is kept until the phase allows it.
    cancelButton.onClick = [this] { requestQuit(); };
    whenIdle (installButton, [this] { runInstall(); });
    whenIdle (uninstallButton, [this] { runUninstall(); });
    properties.log = [this] (const juce::String& line) { appendLog (line); };

    addAndMakeVisible (cancelButton);
    addAndMakeVisible (installButton);
    addChildComponent (uninstallButton);
    uninstallButton.setEnabled (false);

    logEditor.setMultiLine (true);
    logEditor.setTitle ("Setup Log");
    logEditor.setFont (juce::Font (12.0f));
    logWindow.setBounds (100, 100, 400, 400);
    logWindow.setContentNonOwned (&logEditor, false);
    logWindow.setResizable (true, true);

    readProgramFilesFolders();

    payload.assemble (pieces);
    payload.appendListing (startupLog);

    productName = PackageMetadata::readRequired (payload, "metaData/productName.txt", "missing productName", 2000);

    fullName = payload.readEntryAsText ("metaData/FullName.txt");
    if (fullName.isEmpty())
        fullName = productName;

    productNameAdd = PackageMetadata::readRequired (payload, "metaData/productNameAdd.txt", "missing productNameAdd", 2001);
    version = PackageMetadata::readRequired (payload, "metaData/version.txt", "missing version", 2002);

    startupLog << "username:'" << userName << "'\n"
               << "Version: " << version << "\n"
               << "ProductName: " << productName << "\n"
               << "FullName: " << fullName << "\n"
               << "ProductNameAdd: " << productNameAdd << "\n";

    headerText.setTitle (fullName + " " + productNameAdd + " " + version);

    createTargets();

    licenseText = PackageMetadata::readRequired (payload, "metaData/license.txt", "missing licenseTxt", 2003);
    licenseScreen = std::make_unique<LicenseScreen> (licenseText);
    licenseScreen->onAgree = [this]
    {
        // The preparation runs once: a click that still arrives (queued, or sent to the button
        // itself) after the page has gone starts nothing.
        if (! licenseScreen->isVisible() || isEnding())
            return;

        // Hidden at once, so a second click cannot reach it; a snapshot fades away.
        animator.fadeOut (licenseScreen.get(), 1000);
        postCommandMessage (agreedCommandId);
    };
    licenseScreen->onCancel = [this] { requestQuit(); };
    addAndMakeVisible (*licenseScreen);

    logo = ProductLogo::readLogo (payload, fullName,
                                      myLookAndFeel != nullptr ? myLookAndFeel->boldItalicTypeface : nullptr);

    addChildComponent (progressComponent);
    setSize (800, 600);
}

void MainContentComponent::readProgramFilesFolders()
{
    auto& platform = Platform::getCurrent();
    programFilesFolder = platform.getProgramFilesFolder();
    programFiles64Folder = juce::File();

    const auto path = programFilesFolder.getFullPathName();

    // A 32-bit process on 64-bit Windows sees "Program Files (x86)"; the 64-bit folder is
    // the same path without it.
    if (platform.isOperatingSystem64Bit() && path.contains ("(x86)"))
    {
        const juce::File candidate (path.replace (" (x86)", "", true));
        programFiles64Folder = candidate.isDirectory() ? candidate : platform.getFallbackProgramFiles64Folder();
    }
}

void MainContentComponent::createTargets()
{
    if (hasEntryStartingWith ("ContentLibrary"))  targets.add (new LibraryInstaller (this));
    if (hasEntryStartingWith ("VST 32bit"))       targets.add (new PlugLocationInstallerVST_32 (this));
    if (hasEntryStartingWith ("VST 64bit"))       targets.add (new PlugLocationInstallerVST_64 (this));
    if (hasEntryStartingWith ("VST3 32bit"))      targets.add (new PlugLocationInstallerVST3_32 (this));
    targets.add (new PlugLocationInstallerVST3_64 (this));
    targets.add (new PlugLocationInstallerAAX_64 (this));

    for (auto* row : targets)
    {
        addAndMakeVisible (row);

        if (! Platform::getCurrent().isOperatingSystem64Bit() && row->is64Bit())
            row->setEnabled (false);
    }
}

//==============================================================================
void MainContentComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff001f36));
    g.setFont (juce::Font (16.0f));
    g.setColour (juce::Colour (0x80ffffff));
    g.drawFittedText (productNameAdd + " " + version, 0, 80, 800, 20, juce::Justification::centred, -1, 0.0f);

    if (logo != nullptr)
        logo->drawWithin (g, juce::Rectangle<float> (100.0f, 20.0f, 600.0f, 50.0f), juce::RectanglePlacement::centred, 1.0f);
}

void MainContentComponent::resized()
{
    const int w = getWidth(), h = getHeight();
    const int header = juce::jmin (h, 100);
    headerText.setBounds (0, 0, w, header);

    // On a page smaller than the window's 800 x 600 every part is cut to the page.
    const auto place = [page = getLocalBounds()] (juce::Component& c, juce::Rectangle<int> r)
    {
        c.setBounds (r.getIntersection (page));
    };

    if (licenseScreen != nullptr)
        place (*licenseScreen, { 0, header, w, h - header });

    place (cancelButton, { 10, h - 90, w / 2 - 15, 80 });
    place (installButton, { w / 2 + 5, h - 90, w / 2 - 15, 80 });
    place (uninstallButton, { w - 100, 80, 90, 20 });

    const int rowHeight = (h - 200) / 3;

    for (int i = 0; i < targets.size(); ++i)
        place (*targets[i], { (i % 2) != 0 ? w / 2 + 5 : 10, rowHeight * (i / 2) + 110, w / 2 - 15, rowHeight - 10 });

    place (progressComponent, juce::Rectangle<int> (400, 100).withCentre ({ w / 2, h / 2 }));
}

//==============================================================================
void MainContentComponent::handleCommandMessage (int commandId)
{
    if (commandId != agreedCommandId || busy || isEnding())
        return;

    setBusy (true);
    std::optional<juce::File> leftAside;

    {
        // The recovery and clean-up of the preparation change the disk: under the machine-wide
        // lock, let go again before the rows wait for the user, as other installers may be open.
        const auto lock = holdInstallationLock();

        if (lock == nullptr)
        {
            quitRequested = true;
            setBusy (false);
            return;
        }

        // Whatever a run cut short left in any folder it used, whether the rows propose that
        // folder again or not.
        const auto recovery = Staging::recoverJournaled ([this] (const juce::String& line) { appendLog (line); });

        if (recovery.answer == Staging::PutBack::cancelled)
            leftAside = recovery.leftAside;

        const int n = leftAside.has_value() ? 0 : targets.size();

        for (int i = 0; i < n; ++i)
        {
            progressComponent.setProgress ((float) i / (float) n);

            if (! targets[i]->prepareTarget (recovery.items))
            {
                leftAside = targets[i]->getItemLeftAside();
                break;
            }
        }
    }

    progressComponent.setProgress (1.0f);

    // "Cancel Installation" at an old item that could not be put back: the run ends, and says
    // where the item waits.
    if (leftAside.has_value())
    {
        juce::StringArray waiting;

        if (*leftAside != juce::File())
            waiting.add (leftAside->getFullPathName());

        Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Installation canceled!", getSetAsideMessage (waiting), {});
        quitRequested = true;
        setBusy (false);
        return;
    }

    const auto plan = buildPlan (false);

    uninstallButton.setVisible (true);

    if (! plan.itemsToReplace.isEmpty())
        uninstallButton.setEnabled (true);

    setBusy (false);
    announcePage();
}

std::unique_ptr<InstallationLock> MainContentComponent::holdInstallationLock()
{
    auto& dialogs = Dialogs::getCurrent();

    for (;;)
    {
        auto attempt = Platform::getCurrent().lockInstallation();

        if (attempt.hold != nullptr)
            return std::move (attempt.hold);

        if (! attempt.busy)
        {
            appendLog ("Installation lock: " + attempt.problem.replace ("\n", " "));
            dialogs.showMessageBox (Dialogs::Icon::info, cannotLockTitle,
                                    "The installer cannot make the lock that keeps two installations from changing "
                                    "the same files at once, and changes nothing without it:\n" + attempt.problem, {});
            return {};
        }

        // A quit asked for while the box was open wins over its answer.
        if (! dialogs.showOkCancelBox (Dialogs::Icon::info, anotherInstallationTitle,
                                       "Another installation is busy. Please wait until it has finished, then choose "
                                       "\"Retry\".", "Retry", "Cancel")
            || isEnding())
            return {};
    }
}

void MainContentComponent::whenIdle (juce::Button& button, std::function<void()> action)
{
    button.onClick = [this, action = std::move (action)]
    {
        if (! busy && ! isEnding())
            action();
    };
}

void MainContentComponent::setBusy (bool shouldBeBusy)
{
    busy = shouldBeBusy;

    // The rows' toggles and folder choosers must not change what a running pass works on, nor
    // anything once the run is ending.
    const bool locked = busy || isEnding();

    for (auto* row : targets)
        row->setInterceptsMouseClicks (! locked, ! locked);

    if (! busy && quitRequested)
        Platform::getCurrent().quit();
}

bool MainContentComponent::isEnding() const
{
    // A start-up failure or a row's "Internal Error" has asked the application to end through
    // the platform, which posts the quit only once the running phase is over.
    return quitRequested || Platform::getCurrent().isExitRequested();
}

void MainContentComponent::requestQuit()
{
    if (quitRequested)
        return;

    quitRequested = true;

    if (! busy)
        setBusy (false);
}

//==============================================================================
void MainContentComponent::appendLog (const juce::String& line)
{
    if (logEditor.isVisible())
    {
        logEditor.setText (logEditor.getText() + line + "\n", true);
        logEditor.moveCaretToEnd (false);
    }

    if (line != progressComponent.statusLine)
    {
        progressComponent.statusLine = line;
        progressComponent.repaint();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    }
}

void MainContentComponent::mouseDown (const juce::MouseEvent& event)
{
    if (! (event.mods.isCtrlDown() && event.mods.isAltDown()))
        return;

    // A busy wizard's rows let clicks through to the page beneath; a click on a row is still
    // a click on the row.
    for (auto* row : targets)
        if (row->getBounds().contains (event.getPosition()))
            return;

    const auto text = getSystemInfoReport ("\r\n") + "\n" + "CommandLine:" + commandLine + "\n" + startupLog;
    logEditor.setText (text, true);
    logEditor.moveCaretToEnd (false);
    logWindow.setVisible (true);
}
