// Writes the fuzzer's seed archives into the folder given: the shapes the installer meets
// (folders, stored and deflated files, links, empty entries) and a few it must refuse.

#include "support/TestArchive.h"

// Builds each archive in memory as a ZipBuilder, pairs it with its file name in one list, and only
// then writes the list out in order. A wrong argument count or the first archive that cannot be
// written ends the run with exit code 1, and archives written before that stay in the folder.
int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }

    // A relative argument is taken from the working directory; getChildFile returns an absolute
    // one unchanged.
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    folder.createDirectory();

    std::vector<std::pair<const char*, ZipBuilder>> seeds;

    {
        ZipBuilder z;
        z.addFolder ("ContentLibrary");
        z.addFile ("ContentLibrary/Room.oskel", juce::String ("room impulse response"));
        z.addFile ("ContentLibrary/Stored.oskel", juce::String ("stored data"), ZipBuilder::Compression::store);
        z.addFile ("ContentLibrary/Empty.oskel", juce::MemoryBlock());
        seeds.emplace_back ("library.zip", z);
    }
    {
        ZipBuilder z;
        z.addFolder ("AAX");
        z.addFolder ("AAX/Oskel.aaxplugin");
        z.addFolder ("AAX/Oskel.aaxplugin/Contents");
        z.addFile ("AAX/Oskel.aaxplugin/Contents/binary", juce::String ("aax"));
        // From Contents, "../.." leads to AAX, so the next entry, followed through this link,
        // would land at AAX/through, outside the bundle.
        z.addSymbolicLink ("AAX/Oskel.aaxplugin/Contents/Link", "../..");
        z.addFile ("AAX/Oskel.aaxplugin/Contents/Link/through", juce::String ("x"));
        seeds.emplace_back ("bundle-with-link.zip", z);
    }
    {
        ZipBuilder z;
        // With the "ContentLibrary/" prefix removed this is "../escape.txt", one level above the
        // extraction folder.
        z.addFile ("ContentLibrary/../escape.txt", juce::String ("x"));
        z.addFile ("ContentLibrary//abs/olute", juce::String ("x"));
        z.addFile ("ContentLibrary/C:drive", juce::String ("x"));
        z.addFile ("ContentLibrary/back\\slash", juce::String ("x"));
        seeds.emplace_back ("hostile-names.zip", z);
    }
    seeds.emplace_back ("product.zip", makeProductZip());
    seeds.emplace_back ("empty.zip", ZipBuilder());

    for (auto& [name, zip] : seeds)
    {
        juce::String error;

        if (! zip.writeTo (folder.getChildFile (name), error))
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            return 1;
        }
    }

    return 0;
}
