#pragma once

// A machine of temporary folders on which the engine's passes run over targets described as
// the rows describe them, for the tests that plant something hostile first and then check that
// nothing of it was touched.

#include "EngineTestSupport.h"
#include "support/ProductTargets.h"
#include "engine/Passes.h"
#include "settings/PluginSetupProperties.h"

#if JUCE_LINUX
 #include <sys/stat.h>
#endif

namespace engine_test
{

struct NoListener : public PassListener
{
    void targetStarting (int, int) override {}
    void targetEnded (int, StepOutcome) override {}
};

/** Everything below folder, links not followed: each entry's kind and content, and on Linux its
    owner and mode. */
inline std::map<juce::String, juce::String> treeOf (const juce::File& folder)
{
    std::map<juce::String, juce::String> entries;

    for (const auto& e : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFilesAndDirectories,
                                                        juce::File::FollowSymlinks::no))
    {
        const auto f = e.getFile();
        auto& entry = entries[f.getRelativePathFrom (folder)];
        entry = f.isSymbolicLink() ? "link" : f.isDirectory() ? "folder" : "file " + f.loadFileAsString();

       #if JUCE_LINUX
        struct stat info {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        entry << " " << (int) info.st_uid << " " << juce::String::formatted ("%o", (unsigned int) (info.st_mode & 07777));
       #endif
    }

    return entries;
}

/** The platform's folders, the product's payload and the engine's two passes. */
struct PassMachine
{
    PassMachine()
    {
        archive.assemble (payload.pieces());
    }

    PassResult run (bool install, const juce::Array<TargetWork>& targets)
    {
        EngineContext context { archive, properties, [this] (const juce::String& line) { log.add (line); }, search };
        return install ? Engine::runInstallPass (targets, context, true, listener)
                       : Engine::runUninstallPass (targets, context, true, listener);
    }

    TestPlatform platform;
    ScriptedDialogs dialogs;
    PluginSetupProperties properties;
    DirectFileSearch search;
    NoListener listener;
    juce::StringArray log;
    TestPayload payload { makeProductZip() };
    PayloadArchive archive;
};

} // namespace engine_test
