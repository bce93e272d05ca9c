/*
 * Expands a constant table into fresh `TargetWork` values, one per row in table order, deriving
 * the file pattern and both settings keys from the row's short key and touching nothing on disk.
 */
#pragma once

#include "engine/TargetWork.h"

/** The six targets of product Oskel as the engine takes them, in the order of a pass, each with
    its destination below root: the same names, paths and keys the rows describe. */
inline juce::Array<TargetWork> describeProductTargets (const juce::File& root)
{
    struct Kind { const char* display; const char* item; const char* archivePath; const char* key; bool folder, is64; const char* dest; };

    /* Folder rows end their archive path with a slash, while file rows name a single entry. The
       32-bit and 64-bit rows share item names, so only their destinations keep them apart. */
    const Kind kinds[] =
    {
        { "Oskel Content Library", "Library.Oskel",   "ContentLibrary/",      "ContentLibrary", true,  false, "ProgramData/Wendral/Oskel" },
        { "VST 32bit",             "Oskel.dll",       "VST 32bit/Oskel.dll",  "VST_32",         false, false, "Program Files/VSTPlugins" },
        { "VST 64bit",             "Oskel.dll",       "VST 64bit/Oskel.dll",  "VST_64",         false, true,  "Program Files 64/VSTPlugins" },
        { "VST3 32bit",            "Oskel.vst3",      "VST3 32bit/Oskel.vst3","VST3_32",        false, false, "Program Files/Common Files/VST3" },
        { "VST3 64bit",            "Oskel.vst3",      "VST3 64bit/Oskel.vst3","VST3_64",        false, true,  "Program Files 64/Common Files/VST3" },
        { "AAX 64bit",             "Oskel.aaxplugin", "AAX/Oskel.aaxplugin/", "AAX_64",         true,  true,  "Program Files 64/Common Files/Avid/Audio/Plug-Ins" },
    };

    juce::Array<TargetWork> targets;

    for (auto& k : kinds)
    {
        TargetWork t;
        t.displayName = k.display;
        t.itemName = k.item;
        t.archivePath = k.archivePath;
        /* Wrapping the key in a String compares text, not pointers. AAX_64 is a folder too, yet
           gets an empty pattern. */
        t.filePattern = juce::String (k.key) == "ContentLibrary" ? "*.oskel;*.oskel_relocated;*.txt" : "";
        t.folderItem = k.folder;
        t.ticked = true;
        t.is64Bit = k.is64;
        t.destinationFolder = root.getChildFile (k.dest);
        /* For VST3_64 this gives InstallLocation_Oskel_VST3_64; the legacy key,
           InstallLocation_VST3_64, carries no product name. */
        t.installLocationKey = juce::String ("InstallLocation_Oskel_") + k.key;
        t.legacyInstallLocationKey = juce::String ("InstallLocation_") + k.key;
        targets.add (t);
    }

    return targets;
}
