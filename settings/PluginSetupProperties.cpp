#include "settings/PluginSetupProperties.h"
#include "platform/Dialogs.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"
#include "platform/Platform.h"

namespace
{
    juce::PropertiesFile::Options makeOptions (const juce::String& folderName, bool commonToAllUsers)
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "PluginSetup";
        o.filenameSuffix = "settings";
        o.folderName = folderName;
        o.osxLibrarySubFolder = "Application Support";
        o.commonToAllUsers = commonToAllUsers;
        o.ignoreCaseOfKeyNames = true;
        o.doNotSave = false;
        o.millisecondsBeforeSaving = 100;
        o.storageFormat = juce::PropertiesFile::storeAsXML;
        o.processLock = nullptr;
        return o;
    }

    /** True when the file's text declares a document type or entities (<!DOCTYPE, <!ENTITY, in
        any case): JUCE's parser takes a document type only from the literal "<!DOCTYPE" and
        expands the entities it declares, so a text without either has nothing to expand.
        Comments and everything else are parsed as usual; one that merely names a declaration is
        refused too, which costs nothing, as the refused file stays as it is. */
    bool declaresEntities (const juce::File& file)
    {
        if (! file.existsAsFile())
            return false;

        const auto text = file.loadFileAsString();
        return text.containsIgnoreCase ("<!DOCTYPE") || text.containsIgnoreCase ("<!ENTITY");
    }

    // Where the options put their file, rooted in the platform's common application-data folder.
    /** A settings file judged again just before each save: a folder on its way that was missing
        when the file was opened may have been made since by someone else, or replaced by a link.
        Saved as JUCE would save it (the delay of the options, pending changes on destruction),
        but through its own timer, so that no save bypasses the check. */
    class CheckedSettingsFile final : public juce::PropertiesFile
    {
    public:
        CheckedSettingsFile (const juce::File& settingsFile, const Options& o, std::function<void (const juce::String&)> logTo)
            : juce::PropertiesFile (settingsFile, withoutSaving (o)), delay (o.millisecondsBeforeSaving),
              mayWrite (! o.doNotSave), log (std::move (logTo))
        {
            saveTimer.onTimer = [this] { saveChecked(); };
        }

        ~CheckedSettingsFile() override
        {
            saveTimer.stopTimer();
            saveChecked();
            setNeedsToBeSaved (false);      // the base would save without the check
        }

    protected:
        void propertyChanged() override
        {
            juce::PropertiesFile::propertyChanged();

            if (delay > 0)
                saveTimer.startTimer (delay);
            else if (delay == 0)
                saveChecked();
        }

    private:
        struct SaveTimer final : juce::Timer
        {
            void timerCallback() override   { stopTimer(); onTimer(); }
            std::function<void()> onTimer;
        };

        static Options withoutSaving (Options o)
        {
            o.millisecondsBeforeSaving = -1;
            return o;
        }

        void saveChecked()
        {
            if (! mayWrite || ! needsToBeSaved())
                return;

            if (const auto untrusted = findUntrustedEntry (getFile()); untrusted.found())
            {
                // Kept in memory for this run only: what a standard user could change is no
                // place for what the elevated installer remembers.
                mayWrite = false;
                setNeedsToBeSaved (false);

                if (log != nullptr)
                    log (juce::String ("Settings not saved, ") + (untrusted.isLink ? "it lies behind a link" : "other users can change it")
                         + ": " + untrusted.entry.getFullPathName());
                return;
            }

            saveIfNeeded();
        }

        const int delay;
        bool mayWrite;
        std::function<void (const juce::String&)> log;
        SaveTimer saveTimer;
    };

    juce::File fileForOptions (const juce::PropertiesFile::Options& o)
    {
        return Platform::getCurrent().getCommonApplicationDataFolder()
                   .getChildFile (o.folderName)
                   .getChildFile (o.applicationName + "." + o.filenameSuffix);
    }
}

PluginSetupProperties::PluginSetupProperties()
    : options (getOptions())
{
}

PluginSetupProperties::~PluginSetupProperties()
{
    // Pending changes are written here.
    commonSettings.reset();
}

juce::PropertiesFile::Options PluginSetupProperties::getOptions()
{
    return makeOptions ("Wendral/PluginSetup", false);
}

juce::File PluginSetupProperties::getSettingsFile()
{
    return fileForOptions (getOptions());
}

juce::PropertiesFile* PluginSetupProperties::getCommonSettings()
{
    if (commonSettings == nullptr)
    {
        auto o = options;
        o.commonToAllUsers = true;
        auto file = getSettingsFile();
        // Kept in memory only, the file neither read nor written: the folders chosen in earlier
        // runs are not proposed, and those chosen now are not remembered.
        const auto refuse = [this, &file, &o] (const juce::String& why, const juce::String& what,
                                               const juce::String& whatToDo)
        {
            if (log != nullptr)
                log ("Settings file ignored, " + why + ": " + file.getFullPathName());

            Dialogs::getCurrent().showMessageBox (Dialogs::Icon::info, "Settings not used",
                                                  what + "\n\nThe installer neither reads nor writes its "
                                                  "settings there: the folders chosen in earlier runs are not proposed, "
                                                  "and those chosen now are not remembered.\n" + whatToDo
                                                  + ", then run the installer again.",
                                                  {});
            o.doNotSave = true;
            file = juce::File();
        };

        if (const auto untrusted = findUntrustedEntry (file); untrusted.found())
        {
            // What a link leads to is someone else's to read or write, and what a standard user
            // can write is no instruction for the elevated installer, nor a place to keep what it
            // remembers.
            refuse (untrusted.isLink ? "it lies behind a link" : "other users can change it", untrusted.describe(),
                    "Check what the " + juce::String (untrusted.entry.isDirectory() ? "folder" : "file")
                      + " holds and remove it");
        }
        else if (declaresEntities (file))
        {
            // JUCE's parser would expand them, reading other files as it goes. The file also
            // holds what every other product of the maker remembers: it is left as it is, never
            // deleted nor saved over.
            refuse ("it declares a document type or entities, left as it is and not saved",
                    "This settings file declares a document type or entities:\n" + file.getFullPathName(),
                    "Remove the declaration from the file, or the file itself");
        }

        commonSettings = std::make_unique<CheckedSettingsFile> (file, o, [this] (const juce::String& line)
                                                                {
                                                                    if (log != nullptr)
                                                                        log (line);
                                                                });
    }

    return commonSettings.get();
}

juce::String PluginSetupProperties::getValue (const juce::String& key, const juce::String& defaultValue)
{
    if (auto* file = getCommonSettings())
        return file->getValue (key, defaultValue);

    return defaultValue;
}

void PluginSetupProperties::setValue (const juce::String& key, const juce::String& value)
{
    if (auto* file = getCommonSettings())
    {
        // JUCE would create the folder when it saves, with the access list it inherits (on
        // Windows every user may add to it): made first, as only the administrators may change it.
        const auto folder = file->getFile().getParentDirectory();

        // Not inside a level that others have made since the file was opened: the save then
        // refuses too.
        if (file->getFile() != juce::File() && ! folder.isDirectory() && ! findUntrustedEntry (folder).found())
            FileSystem::getCurrent().createPrivateDirectory (folder);

        file->setValue (key, juce::var (value));
    }
}

juce::String PluginSetupProperties::getRememberedFolder (const juce::String& key)
{
    const auto path = getValue (key, {});
    juce::String why;

    if (path.isEmpty())
        return {};

    if (isDevicePath (path))
        why = "a device path";
    else if (isNetworkPath (path))
        why = "a network path";             // the elevated installer would log on to that host
    else if (! juce::File::isAbsolutePath (path))
        why = "not a full path";
    else if (juce::File (path).isSymbolicLink())
    {
        // An administrator's link (the folder moved to another disk): the folder it leads to is
        // used, under its real path; another's link is not.
        const auto target = juce::File (path).getLinkedTarget();

        if (isTrustedLink (juce::File (path)) && target.isDirectory() && ! target.isSymbolicLink()
             && ! isNetworkPath (target.getFullPathName()))
        {
            if (log != nullptr)
                log ("Remembered folder is a link, followed: " + path + " -> " + target.getFullPathName());

            return target.getFullPathName();
        }

        why = "a link";
    }
    else if (! juce::File (path).isDirectory())
        why = "no such folder";
    else
        return path;

    if (log != nullptr)
        log ("Remembered folder ignored, " + why + ": " + path);

    return {};
}

juce::File getCommonProductFolder (const juce::String& productName)
{
    return fileForOptions (makeOptions ("Wendral/" + productName, true)).getParentDirectory();
}
