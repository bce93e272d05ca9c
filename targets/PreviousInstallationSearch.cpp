// Where an earlier installation of a plug-in lies: the remembered folder first, then the
// conventional folders of its format, then the defaults with the maker's sub-folder.
#include "targets/TargetKinds.h"
#include "targets/SearchFileThread.h"

namespace
{
    // Appends one component at a time without consulting the disk: base C:\Program Files with
    // Common Files and VST3 gives C:\Program Files\Common Files\VST3. The result may name a folder
    // that does not exist, so callers test it before they walk it.
    juce::File folderBelow (const juce::String& base, std::initializer_list<const char*> components)
    {
        auto f = juce::File (base);

        for (auto* c : components)
            f = f.getChildFile (c);

        return f;
    }

    /** Only reads: a link an administrator made (a plug-in folder moved to another disk) is
        followed, so that the copy a host loads through it is found; hits behind it are named by
        their real path. */
    juce::Array<juce::File> search (const juce::File& folder, int whatToLookFor, const juce::String& name)
    {
        juce::Array<juce::File> hits;
        // Can open the modal search window, so this has to run on the message thread. No cancel
        // flag is passed: after a cancel the hits gathered so far come back, and callers take an
        // empty list as nothing found.
        findFilesWithProgress (hits, whatToLookFor, folder, true, name, nullptr, FolderWalk::Links::followTrusted);
        return hits;
    }

    bool existsAsFileOnly (const juce::File& f)
    {
        return f.exists() && ! f.isDirectory();
    }

    /** A walk of folder for a VST3 package named name (only the first hit is tested), then for a
        file of that name; the folder that holds what was found, logged, or none. */
    juce::File findPackageOrFile (TargetOwner& owner, const juce::File& folder, const juce::String& name,
                                  const char* packageLog, const char* fileLog)
    {
        // Folders have to be tried before files: a package holds a file of its own name, so a file
        // walk would give back the x86_64-win folder inside the package instead of the folder
        // around it.
        const auto folders = search (folder, juce::File::findDirectories, name);

        if (! folders.isEmpty() && isVst3Package (folders.getFirst()))
        {
            owner.appendLog (packageLog);
            return folders.getFirst().getParentDirectory();
        }

        const auto files = search (folder, juce::File::findFiles, name);

        if (! files.isEmpty())
        {
            owner.appendLog (fileLog);
            return files.getFirst().getParentDirectory();
        }

        // An empty File stands for nothing found; callers compare with juce::File() before they
        // use the result.
        return {};
    }
}

// The inner file must carry the folder's own name, as in
// Oskel.vst3/Contents/x86_64-win/Oskel.vst3. A folder that merely has the plug-in's name fails the
// test.
bool isVst3Package (juce::File folder)
{
    return folder.isDirectory()
        && existsAsFileOnly (folder.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile (folder.getFileName()));
}

//==============================================================================
juce::File PluginLocationInstaller::findVst3Folder (juce::String base)
{
    const juce::File remembered (rememberedLocation);
    // A remembered folder that has since been deleted counts as none, both as a place to search
    // and as the fallback at the end.
    const bool rememberedUsable = rememberedLocation.isNotEmpty() && remembered.isDirectory();
    const auto name = getItemName();
    const auto vst3 = folderBelow (base, { "Common Files", "VST3" });

    if (rememberedUsable)
    {
        // Looking directly in the remembered folder saves the recursive walk when the item is
        // still there. The result is the folder around the item, never the item itself.
        const auto child = remembered.getChildFile (name);

        if (isVst3Package (child))
        {
            owner->appendLog ("Package found in old location");
            return remembered;
        }

        if (existsAsFileOnly (child))
        {
            owner->appendLog ("File found in old location");
            return remembered;
        }

        const auto found = findPackageOrFile (*owner, remembered, name, "Package found after search in old location",
                                              "File found after search in old location");

        if (found != juce::File())
            return found;
    }

    // Reached only when the remembered folder gave no hit, so a copy found here wins over a
    // remembered folder that no longer holds one.
    if (vst3.isDirectory())
    {
        const auto found = findPackageOrFile (*owner, vst3, name, "Package found after search in preferred location",
                                              "Binary found after search in preferred location");

        if (found != juce::File())
            return found;
    }

    // With no copy found, a remembered folder that still exists ranks above the default.
    if (rememberedUsable)
        return remembered;

    return vst3.getChildFile ("Wendral");
}

// Looks for plain files only, with no package test; the first folder with a hit wins.
juce::File PluginLocationInstaller::findVst2Folder (juce::String base)
{
    const juce::File remembered (rememberedLocation);
    const bool rememberedUsable = rememberedLocation.isNotEmpty() && remembered.isDirectory();
    const auto name = getItemName();

    // The order is the priority in the loops below, and the last resort picks conventional[1] by
    // its index, so reordering the array changes both.
    const juce::File conventional[] = { folderBelow (base, { "Steinberg", "VSTPlugins" }),
                                        folderBelow (base, { "VSTPlugins" }),
                                        folderBelow (base, { "Common Files", "Steinberg", "VST2" }) };

    if (rememberedUsable)
    {
        if (existsAsFileOnly (remembered.getChildFile (name)))
        {
            owner->appendLog ("File found in old location");
            return remembered;
        }

        const auto files = search (remembered, juce::File::findFiles, name);

        if (! files.isEmpty())
            return files.getFirst().getParentDirectory();
    }

    for (auto& folder : conventional)
    {
        if (folder.isDirectory())
        {
            const auto files = search (folder, juce::File::findFiles, name);

            if (! files.isEmpty())
                return files.getFirst().getParentDirectory();
        }
    }

    if (rememberedUsable)
        return remembered;

    // Every sub-folder is tried before a bare conventional folder is accepted. If
    // Steinberg\VSTPlugins exists without Wendral while VSTPlugins\Wendral exists, the latter is
    // returned; merging the two loops would pick the former.
    for (auto& folder : conventional)
        if (folder.getChildFile ("Wendral").isDirectory())
            return folder.getChildFile ("Wendral");

    for (auto& folder : conventional)
        if (folder.isDirectory())
            return folder.getChildFile ("Wendral");

    // None of the conventional folders exists, so the answer is a path that is still to be
    // created.
    return conventional[1].getChildFile ("Wendral");
}

// An AAX plug-in is a folder here, so directories are searched, and one with the right name counts
// without a look inside.
juce::File PlugLocationInstallerAAX_64::findInstallFolder()
{
    const juce::File remembered (rememberedLocation);
    const bool rememberedUsable = rememberedLocation.isNotEmpty() && remembered.isDirectory();
    const auto name = getItemName();
    const auto avid = folderBelow (owner->getProgramFiles64Folder().getFullPathName(),
                                   { "Common Files", "Avid", "Audio", "Plug-Ins" });
    const auto avidWendral = avid.getChildFile ("Wendral");

    if (rememberedUsable)
    {
        if (remembered.getChildFile (name).isDirectory())
        {
            owner->appendLog ("File found in old location");
            return remembered;
        }

        const auto folders = search (remembered, juce::File::findDirectories, name);

        if (! folders.isEmpty())
            return folders.getFirst().getParentDirectory();
    }

    if (avid.isDirectory())
    {
        const auto folders = search (avid, juce::File::findDirectories, name);

        if (! folders.isEmpty())
            return folders.getFirst().getParentDirectory();
    }

    if (rememberedUsable)
        return remembered;

    // Without a remembered folder, an installed copy or the Avid folder, the search also switches
    // the install toggle off. dontSendNotification keeps the toggle's listeners from being called,
    // and a path is returned all the same.
    if (! avidWendral.isDirectory() && ! avid.isDirectory())
        installToggle.setToggleState (false, juce::dontSendNotification);

    return avidWendral;
}
