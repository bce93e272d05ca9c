/*
 * Gives tests a scratch folder that vanishes with its object, a run of the command whose output
 * lands in strings, and a folder's archive held in memory. A test puts its files under
 * Scratch::root, passes their paths to runPack and searches the captured text with hasLine.
 */
#pragma once

// What the tests of pluginsetup-pack share: a scratch folder, the command run in-process, and
// the demo product zipped as a folder product is.
#include "pack/PackCommand.h"
#include "productzip/ZipBuilder.h"

#include <gtest/gtest.h>
#include <sstream>

namespace
{
    const juce::File demoProduct = juce::File (PLUGINSETUP_SOURCE_DIR).getChildFile ("demo/product");

    struct Scratch
    {
        Scratch()  { root.createDirectory(); }
        // A read-only file or folder could stop the deletion, so write access is restored through
        // the whole tree first.
        ~Scratch() { root.setReadOnly (false, true); root.deleteRecursively(); }

        juce::File root = juce::File::createTempFile ("pluginsetup-pack-test");
    };

    struct PackRun
    {
        int status = -1;
        juce::String out, err;
    };

    inline PackRun runPack (const juce::StringArray& args, bool showProgress = false)
    {
        std::ostringstream out, err;
        PackRun r;
        r.status = PackCommand::run (args, out, err, showProgress);
        r.out = juce::String::fromUTF8 (out.str().c_str());
        r.err = juce::String::fromUTF8 (err.str().c_str());
        return r;
    }

    inline juce::MemoryBlock zipFolder (const juce::File& folder)
    {
        juce::TemporaryFile temp (".zip");
        juce::String error;
        // EXPECT rather than ASSERT: ASSERT returns without a value, which a function returning a
        // MemoryBlock does not allow.
        EXPECT_TRUE (zipProductFolder (folder, temp.getFile(), error)) << error;
        juce::MemoryBlock data;
        temp.getFile().loadFileAsData (data);
        return data;
    }

    inline juce::StringArray linesOf (const juce::String& text)
    {
        return juce::StringArray::fromLines (text);
    }

    inline bool hasLine (const juce::String& text, const juce::String& start, const juce::String& part)
    {
        // Both texts must be on the same line; an empty part leaves only the start to match.
        for (auto& line : linesOf (text))
            if (line.startsWith (start) && line.contains (part))
                return true;
        return false;
    }

    inline void writeText (const juce::File& f, const juce::String& text)
    {
        ASSERT_TRUE (f.getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (f.replaceWithText (text, false, false, nullptr));
    }
}
