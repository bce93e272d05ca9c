#include "targets/PluginLocationInstaller.h"
#include "targets/SearchFileThread.h"
#include "engine/Engine.h"
#include "engine/FileOperations.h"
#include "engine/Staging.h"
#include "payload/PayloadArchive.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"
#include "settings/PluginSetupProperties.h"

PluginLocationInstaller::PluginLocationInstaller (TargetOwner* o)
    : owner (o),
      hideSettings (o)
{
    // Screen readers take the tile's toggle, folder field and "..." button as one group.
    setFocusContainerType (FocusContainerType::focusContainer);

    addAndMakeVisible (folderChooser);
    addAndMakeVisible (installToggle);

    installToggle.setWantsKeyboardFocus (false);
    installToggle.setToggleState (true, juce::dontSendNotification);
    installToggle.setColour (juce::ToggleButton::textColourId, juce::Colour (0xffffffff));
}

PluginLocationInstaller::~PluginLocationInstaller() = default;

//==============================================================================
bool PluginLocationInstaller::shouldHideSettings()          { return false; }
bool PluginLocationInstaller::isFolderItem()                { return false; }
juce::String PluginLocationInstaller::getFilePattern()      { return {}; }

juce::String PluginLocationInstaller::getDisplayName()
{
    return getFormatName() + (is64Bit() ? " 64bit" : " 32bit") + (isEnabled() ? "" : " (not enabled)");
}

juce::String PluginLocationInstaller::getSettingsKeyName()
{
    return getFormatName() + (is64Bit() ? "_64" : "_32");
}

juce::String PluginLocationInstaller::getArchivePath()
{
    return getFormatName() + (is64Bit() ? " 64bit" : " 32bit") + "/" + getItemName();
}

//==============================================================================
bool PluginLocationInstaller::prepareTarget (const juce::Array<juce::File>& recovered)
{
    if (shouldHideSettings())
        addAndMakeVisible (hideSettings);

    // The legacy key, shared by every product of the maker, stands in only for a current key
    // that holds nothing: a current folder that is refused is not replaced by what may be
    // another product's folder, and a legacy key that is not read is not judged either.
    auto& settings = owner->getProperties();
    const auto currentKey = getInstallLocationKey();
    rememberedLocation = settings.getRememberedFolder (settings.getValue (currentKey, {}).isNotEmpty()
                                                           ? currentKey : getLegacyInstallLocationKey());

    // A run cut short may have left this row's item set aside: it goes back before anything
    // is searched, wherever the row may find or propose it, installed, uninstalled or not.
    if (! recoverInterruptedRun (rememberedLocation, recovered))
        return false;

    folderChooser.setCurrentFile (findInstallFolder(), true, juce::dontSendNotification);

    // The proposal is mostly the remembered folder: an answer given there is not asked for again.
    const auto proposed = getDestinationFolder().getFullPathName();

    if (proposed != rememberedLocation && ! recoverInterruptedRun (proposed, recovered))
        return false;

    installToggle.setButtonText (getDisplayName());
    folderChooser.setTargetName (installToggle.getButtonText());

    const auto path = getArchivePath();
    const auto& archive = owner->getArchive();

    if (isFolderItem() ? archive.hasEntryStartingWith (path) : archive.hasEntryNamed (path))
        return true;

    Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Internal Error",
                                          "Please contact support:\n\npath not found:\n" + path
                                              + "\n\nzip content:\n" + archive.getEntryListing(),
                                          "OK");
    exitWithCode (3000);
    return true;
}

bool PluginLocationInstaller::recoverInterruptedRun (const juce::String& folder, const juce::Array<juce::File>& recovered)
{
    if (folder.isEmpty() || ! juce::File::isAbsolutePath (folder) || ! juce::File (folder).isDirectory())
        return true;

    TargetWork work;
    work.itemName = getItemName();
    work.destinationFolder = juce::File (folder);

    // The name comes from the payload: it must never lead the clean-up elsewhere.
    if (! isItemDirectlyInFolder (work))
        return true;

    const auto item = work.getInstallFile();

    // The journal's recovery went through it already: its question is not asked twice.
    if (recovered.contains (item))
        return true;

    if (Staging::removeStale (item, [this] (const juce::String& line) { owner->appendLog (line); })
          != Staging::PutBack::cancelled)
        return true;

    itemLeftAside = Staging::findSetAside (item);
    return false;
}

juce::File PluginLocationInstaller::getDestinationFolder() const
{
    // The chooser resolves empty text against the working directory; no folder means none.
    if (folderChooser.getCurrentFileText().isEmpty())
        return {};

    return folderChooser.getCurrentFile();
}

bool PluginLocationInstaller::isTargetEnabled() const
{
    return installToggle.getToggleState();
}

juce::File PluginLocationInstaller::getInstallFile()
{
    return describe().getInstallFile();
}

void PluginLocationInstaller::markFinished()
{
    statusText = "finished";
    installToggle.setDescription (statusText);
    repaint();
}

juce::String PluginLocationInstaller::getInstallLocationKey()
{
    return "InstallLocation_" + owner->getProductName() + "_" + getSettingsKeyName();
}

juce::String PluginLocationInstaller::getLegacyInstallLocationKey()
{
    return "InstallLocation_" + getSettingsKeyName();
}

//==============================================================================
void PluginLocationInstaller::resized()
{
    const int w = getWidth(), h = getHeight();
    const int t = juce::jmin (h, (2 * h) / 3);

    folderChooser.setBounds (5, t + 5, juce::jmax (0, w - 10), juce::jmax (0, h - t - 10));
    installToggle.setBounds (juce::jmin (w, 5), 0, w - juce::jmin (w, 5), h - t);
    hideSettings.setBounds (folderChooser.getBounds());
}

void PluginLocationInstaller::paint (juce::Graphics& g)
{
    const bool dimmed = ! isEnabled();

    if (dimmed)
        g.beginTransparencyLayer (0.5f);

    const int w = getWidth(), h = getHeight();
    const int top0 = juce::jmin (h, h / 3);
    const int left = juce::jmin (w, 30) + 5;
    const int top = top0 + 5;
    const int width = juce::jmax (0, w - juce::jmin (w, 30) - 10);
    const int height = juce::jmax (0, h - top0 - juce::jmin (h - top0, h / 3) - 10);

    g.fillAll (juce::Colour (0x40ffffff));
    g.setColour (juce::Colour (0xffffffff));
    g.drawFittedText (statusText, left, top, width, height, juce::Justification::centredLeft, 1, 1.0f);

    if (dimmed)
        g.endTransparencyLayer();
}

//==============================================================================
void PluginLocationInstaller::addToPlan (InstallPlan& plan, bool install)
{
    if (! isTargetEnabled())
        return;

    const auto dest = getDestinationFolder();

    // No folder, no step: the plan must not list or charge the drive root's namesakes.
    if (dest == juce::File())
        return;

    // The pass will refuse this folder ("Folder not used"): nothing of it is created, replaced or removed.
    if (const auto untrusted = findUntrustedDestination (describe()); untrusted.found())
    {
        plan.foldersNotUsed.addIfNotAlreadyThere (untrusted.entry);
        return;
    }

    // Nor does an installation update a library that is a link; an uninstallation removes the link.
    if (install && isLinkedLibrary (describe()))
    {
        plan.foldersNotUsed.add (getInstallFile());
        return;
    }

    if (! dest.isDirectory())
        plan.foldersToCreate.add (dest);

    const auto item = getInstallFile();
    auto& drive = plan.drives[getDriveKey (item)];

    if (install && drive.free == -1)
    {
        const auto available = Platform::getCurrent().getBytesFreeOnVolume (item) - driveSpaceReserve;
        drive.free = available > 0 ? available : 0;
    }

    if (item.exists())
    {
        plan.itemsToReplace.add (item);

        if (install)
        {
            drive.required += getRequiredBytes();

            if (item.isDirectory())
            {
                juce::Array<juce::File> files;
                findFilesWithProgress (files, juce::File::findFiles, item, true, "*");

                for (auto& f : files)
                    drive.required -= juce::jmax ((juce::int64) 0, f.getSize());
            }
            else
            {
                drive.required -= item.getSize();
            }
        }
    }
    else
    {
        plan.itemsToCreate.add (item);

        if (install)
            drive.required += getRequiredBytes();
    }
}

juce::int64 PluginLocationInstaller::getRequiredBytes()
{
    if (! isTargetEnabled())
        return 0;

    const auto& archive = owner->getArchive();

    return isFolderItem() ? archive.getEntryBytesUnder (getArchivePath())
                          : archive.getEntryBytes (getArchivePath());
}

//==============================================================================
TargetWork PluginLocationInstaller::describe()
{
    TargetWork work;
    work.displayName = getDisplayName();
    work.itemName = getItemName();
    work.archivePath = getArchivePath();
    work.filePattern = getFilePattern();
    work.folderItem = isFolderItem();
    work.ticked = isTargetEnabled();
    work.is64Bit = is64Bit();
    work.destinationFolder = getDestinationFolder();
    work.installLocationKey = getInstallLocationKey();
    work.legacyInstallLocationKey = getLegacyInstallLocationKey();
    return work;
}

bool PluginLocationInstaller::removeInstalledItem()
{
    auto context = SearchWindowFileSearch::makeContext (*owner);
    return Engine::removeInstalledItem (describe(), context);
}

bool PluginLocationInstaller::installTarget()
{
    auto context = SearchWindowFileSearch::makeContext (*owner);
    const auto outcome = Engine::installTarget (describe(), context);
    applyOutcome (outcome);
    return passGoesOn (outcome);
}

bool PluginLocationInstaller::uninstallTarget()
{
    auto context = SearchWindowFileSearch::makeContext (*owner);
    const auto outcome = Engine::uninstallTarget (describe(), context);
    applyOutcome (outcome);
    return passGoesOn (outcome);
}

void PluginLocationInstaller::applyOutcome (StepOutcome outcome)
{
    if (outcome == StepOutcome::finished)
        markFinished();
}
