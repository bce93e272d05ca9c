#pragma once

// Two versions of the product and the checks that every item of an update is its old or its new
// version: shared by the tests of updates that fail and of passes cut short.

#include "EngineTestSupport.h"
#include "support/FaultyFileSystem.h"
#include "support/ProductTargets.h"
#include "engine/Passes.h"
#include "support/StagingJournalSupport.h"
#include "settings/PluginSetupProperties.h"

using namespace engine_test;

namespace staged_update_test
{
    /** Version 2 of the product: every file changed, the library without Old.oskel_relocated and
        with two new files (one in a new folder), the bundle with a new file. A name no file
        system takes can be slipped into the middle of both folder items. */
    inline ZipBuilder makeUpdateZip (bool withRefusedName = false)
    {
        const auto refused = juce::String::repeatedString ("x", 300) + ".oskel";

        ZipBuilder zip;
        zip.addFolder ("ContentLibrary");
        zip.addFile ("ContentLibrary/Room.oskel", juce::String ("room impulse response, version 2"));
        zip.addFile ("ContentLibrary/Hall.oskel", juce::String ("hall v2"));
        zip.addFolder ("ContentLibrary/Plates");
        zip.addFile ("ContentLibrary/Plates/Plate.oskel", juce::String ("plate, new in version 2"));

        if (withRefusedName)
            zip.addFile ("ContentLibrary/" + refused, juce::String ("a name too long for any disk"));

        zip.addFile ("ContentLibrary/ReadMe.txt", juce::String ("read me, version 2, a longer text"));
        zip.addFile ("ContentLibrary/Spring.oskel", juce::String ("spring, new in version 2"));
        zip.addFolder ("VST 32bit");
        zip.addFile ("VST 32bit/Oskel.dll", juce::String ("vst2 32-bit binary, version 2"));
        zip.addFolder ("VST 64bit");
        zip.addFile ("VST 64bit/Oskel.dll", juce::String ("vst2 64-bit v2"));
        zip.addFolder ("VST3 32bit");
        zip.addFile ("VST3 32bit/Oskel.vst3", juce::String ("vst3 32-bit binary, version 2"));
        zip.addFolder ("VST3 64bit");
        zip.addFile ("VST3 64bit/Oskel.vst3", juce::String ("vst3 64-bit v2"));
        zip.addFolder ("AAX");
        zip.addFolder ("AAX/Oskel.aaxplugin");
        zip.addFolder ("AAX/Oskel.aaxplugin/Contents");
        zip.addFolder ("AAX/Oskel.aaxplugin/Contents/Resources");
        zip.addFile ("AAX/Oskel.aaxplugin/Contents/Resources/Info.txt", juce::String ("new in version 2"));
        zip.addFolder ("AAX/Oskel.aaxplugin/Contents/Win32");
        zip.addFile ("AAX/Oskel.aaxplugin/Contents/Win32/Oskel.aaxplugin", juce::String ("aax 32-bit binary, version 2"));

        if (withRefusedName)
            zip.addFile ("AAX/Oskel.aaxplugin/Contents/" + refused, juce::String ("a name too long for any disk"));

        zip.addFolder ("AAX/Oskel.aaxplugin/Contents/x64");
        zip.addFile ("AAX/Oskel.aaxplugin/Contents/x64/Oskel.aaxplugin", juce::String ("aax 64-bit v2"));
        zip.addFile ("AAX/Oskel.aaxplugin/desktop.ini", juce::String ("desktop v2"));
        return zip;
    }

    /** The update with one byte of the named entry's stored data flipped. */
    inline juce::MemoryBlock makeDamagedUpdate (const juce::String& entry)
    {
        auto bytes = makeUpdateZip().toMemory();
        const auto start = findEntryData (bytes, entry);
        jassert (start >= 0);
        static_cast<juce::uint8*> (bytes.getData())[start] ^= 0xff;
        return bytes;
    }

    /** Everything at and below item: each entry's kind, content and read-only state. */
    inline std::map<juce::String, juce::String> snapshot (const juce::File& item)
    {
        std::map<juce::String, juce::String> entries;
        const auto describe = [] (const juce::File& f)
        {
            juce::String d = f.isSymbolicLink() ? "link " + f.getLinkedTarget().getFullPathName()
                           : f.isDirectory()    ? juce::String ("folder")
                                                : "file " + f.loadFileAsString();
            return d + (isMarkedReadOnly (f) ? " (read-only)" : "");
        };

        entries["."] = item.exists() ? describe (item) : "nothing";

        if (item.isDirectory())
            for (const auto& e : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFilesAndDirectories,
                                                                juce::File::FollowSymlinks::no))
                entries[e.getFile().getRelativePathFrom (item)] = describe (e.getFile());

        return entries;
    }

    /** Every file of a target's item in one version of the product, by path relative to the item
        ("" for a single-file item). */
    inline std::map<juce::String, juce::MemoryBlock> filesOf (const PayloadArchive& archive, const TargetWork& target)
    {
        std::map<juce::String, juce::MemoryBlock> files;

        if (! target.folderItem)
        {
            files[""] = entryData (archive, target.archivePath);
            return files;
        }

        for (int i = 0; i < archive.getNumEntries(); ++i)
        {
            const auto& name = archive.getEntry (i)->filename;

            if (name.startsWith (target.archivePath) && ! name.endsWithChar ('/'))
                files[name.substring (target.archivePath.length()).replaceCharacter ('/', juce::File::getSeparatorChar())]
                    = entryData (archive, name);
        }

        return files;
    }

    struct RecordingListener : public PassListener
    {
        void targetStarting (int index, int) override                  { current = index; }
        void targetEnded (int index, StepOutcome outcome) override     { outcomes[index] = outcome; }
        std::map<int, StepOutcome> outcomes;
        int current = -1;       // the target whose step runs
    };

    /** The user's own files in the library, by path in it: of every type the library's own files
        have, and one in a folder of the user's. */
    inline const juce::StringArray userFiles { "My IRs/custom.oskel", "My notes.txt", "My own room.oskel", "My Room.wav" };    // as filesBelow sorts them

    inline bool isUserFile (const juce::String& relativePath)
    {
        return userFiles.contains (relativePath.replaceCharacter ('\\', '/'));
    }

    inline juce::String userFileText (const juce::String& relativePath)     { return "the user's own: " + relativePath; }

    struct StagedUpdateTest : public ::testing::Test
    {
        /** One version of the product, opened as the installer opens it. */
        struct Version
        {
            explicit Version (juce::MemoryBlock bytes) : payload (std::move (bytes))     { archive.assemble (payload.pieces()); }
            TestPayload payload;
            PayloadArchive archive;
        };

        /** The most the install pass inflates ahead of its writes. */
        size_t readAheadBound = PayloadReadAhead::defaultBound;

        PassResult install (const Version& version, const juce::Array<TargetWork>& targets)
        {
            EngineContext context { version.archive, properties, [this] (const juce::String& line) { log.add (line); }, search };
            context.readAheadBound = readAheadBound;
            return Engine::runInstallPass (targets, context, true, listener);
        }

        PassResult uninstall (const Version& version, const juce::Array<TargetWork>& targets)
        {
            EngineContext context { version.archive, properties, [this] (const juce::String& line) { log.add (line); }, search };
            return Engine::runUninstallPass (targets, context, true, listener);
        }

        /** The user's own files in the library, which no update or uninstall may touch. */
        static void addUserFiles (const juce::File& library)
        {
            library.setReadOnly (false, false);

            for (const auto& name : userFiles)
                writeText (library.getChildFile (name), userFileText (name));

            library.setReadOnly (true, false);
        }

        static void expectUserFilesAsTheyWere (const juce::File& library)
        {
            for (const auto& name : userFiles)
                EXPECT_EQ (library.getChildFile (name).loadFileAsString(), userFileText (name)) << name;
        }

        /** Checks that every file of the target's item is its version 1 or its version 2, that
            nothing both versions have is missing, and that nothing else is inside. */
        void expectOldOrNew (const TargetWork& target)
        {
            SCOPED_TRACE (target.displayName);
            const auto item = target.getInstallFile();
            const auto oldFiles = filesOf (v1.archive, target), newFiles = filesOf (v2.archive, target);

            if (! target.folderItem)
            {
                ASSERT_TRUE (item.existsAsFile());
                const auto data = fileData (item);
                EXPECT_TRUE (data == oldFiles.at ("") || data == newFiles.at ("")) << item.loadFileAsString();
                return;
            }

            ASSERT_TRUE (item.isDirectory());

            for (const auto& e : juce::RangedDirectoryIterator (item, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
            {
                const auto rel = e.getFile().getRelativePathFrom (item);

                if (isUserFile (rel))
                    continue;

                const auto data = fileData (e.getFile());
                const bool isOld = oldFiles.count (rel) > 0 && oldFiles.at (rel) == data;
                const bool isNew = newFiles.count (rel) > 0 && newFiles.at (rel) == data;
                EXPECT_TRUE (isOld || isNew) << rel << ": " << e.getFile().loadFileAsString();
            }

            for (auto& [rel, data] : oldFiles)
            {
                if (newFiles.count (rel) > 0)
                {
                    EXPECT_TRUE (item.getChildFile (rel).existsAsFile()) << rel << " is missing";
                }
            }

            if (target.filePattern.isNotEmpty())
                expectUserFilesAsTheyWere (item);
        }

        TestPlatform platform;
        ScriptedDialogs dialogs;
        PluginSetupProperties properties;
        DirectFileSearch search;
        RecordingListener listener;
        juce::StringArray log;
        Version v1 { makeProductZip().toMemory() }, v2 { makeUpdateZip().toMemory() };
    };
}

