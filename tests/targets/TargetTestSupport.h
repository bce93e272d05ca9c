#pragma once

// Helpers shared by the install-target tests: folder trees written into the temporary
// machine, a machine with both program-files folders, and rows of every kind.

#include <gtest/gtest.h>

#include "support/TestOwner.h"

namespace target_test
{

/** Creates the entries below root: a path ending in "/" is a folder, any other path a small
    file (its folders are created as needed). */
inline void makeTree (const juce::File& root, const juce::StringArray& paths)
{
    for (auto& p : paths)
    {
        if (p.endsWith ("/"))
        {
            ASSERT_TRUE (root.getChildFile (p.dropLastCharacters (1)).createDirectory().wasOk()) << p;
        }
        else
        {
            const auto file = root.getChildFile (p);
            ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk()) << p;
            ASSERT_TRUE (file.replaceWithText ("payload of " + p)) << p;
        }
    }
}

/** Every entry below folder as a sorted list of relative paths, folders ending in "/"
    (links are not followed). Empty when the folder does not exist. */
inline juce::StringArray treeBelow (const juce::File& folder)
{
    juce::StringArray names;

    if (! folder.isDirectory())
        return names;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                            juce::File::FollowSymlinks::no))
        names.add (entry.getFile().getRelativePathFrom (folder) + (entry.isDirectory() ? "/" : ""));

    names.sort (false);
    return names;
}

/** The six kinds of install target. */
enum class Kind { vst2_32, vst2_64, vst3_32, vst3_64, aax64, library };

inline const char* kindName (Kind k)
{
    switch (k)
    {
        case Kind::vst2_32:  return "VST2 32-bit";
        case Kind::vst2_64:  return "VST2 64-bit";
        case Kind::vst3_32:  return "VST3 32-bit";
        case Kind::vst3_64:  return "VST3 64-bit";
        case Kind::aax64:    return "AAX 64-bit";
        case Kind::library:  return "content library";
    }

    return "?";
}

inline std::unique_ptr<PluginLocationInstaller> makeRow (TestOwner& owner, Kind k)
{
    switch (k)
    {
        case Kind::vst2_32:  return owner.make<PlugLocationInstallerVST_32>();
        case Kind::vst2_64:  return owner.make<PlugLocationInstallerVST_64>();
        case Kind::vst3_32:  return owner.make<PlugLocationInstallerVST3_32>();
        case Kind::vst3_64:  return owner.make<PlugLocationInstallerVST3_64>();
        case Kind::aax64:    return owner.make<PlugLocationInstallerAAX_64>();
        case Kind::library:  return owner.make<LibraryInstaller>();
    }

    return {};
}

/** A 64-bit machine made of temporary folders: "Program Files" for 32-bit plug-ins,
    "Program Files 64" for 64-bit ones, scripted message boxes and a complete Oskel archive. */
struct Machine
{
    explicit Machine (const ZipBuilder& zip = makeProductZip(), juce::String product = "Oskel")
        : owner (platform, zip, std::move (product))
    {
        programFiles64.createDirectory();
        owner.programFiles64 = programFiles64;
    }

    /** The program-files folder that a row of this kind searches. */
    juce::File baseFor (Kind k) const
    {
        return (k == Kind::vst2_32 || k == Kind::vst3_32) ? platform.programFiles : programFiles64;
    }

    TestPlatform platform;
    ScriptedDialogs dialogs;
    juce::File programFiles64 { platform.root.getChildFile ("Program Files 64") };
    TestOwner owner;
};

} // namespace target_test
