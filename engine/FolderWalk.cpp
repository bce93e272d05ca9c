#include "engine/FolderWalk.h"
#include "engine/EngineContext.h"
#include "platform/FileSystem.h"

juce::StringArray FolderWalk::splitPatterns (const juce::String& pattern)
{
    juce::StringArray tokens;
    tokens.addTokens (pattern, ";,", "\"'");
    tokens.trim();
    tokens.removeEmptyStrings();
    return tokens;
}

juce::String FolderWalk::whyNotWalked (const juce::File& folder)
{
    // A link is an entry, never a folder to walk, at the root as at any depth: what it leads to
    // is not ours to count, search or remove. A network path would have the elevated installer
    // authenticate to whichever host it names.
    if (folder.isSymbolicLink())
        return "a link";

    if (isNetworkPath (folder.getFullPathName()))
        return "a network path";

    return {};
}

FolderWalk::Ended FolderWalk::walk (const juce::File& folder, int whatToLookFor, bool recursive,
                                    const juce::StringArray& patterns, juce::Array<juce::File>& results,
                                    const std::function<bool (int)>& visited)
{
    if (whyNotWalked (folder).isNotEmpty())
        return Ended::notWalked;

    int entriesVisited = 0;

    for (const auto& entry : juce::RangedDirectoryIterator (folder, recursive, "*", whatToLookFor,
                                                            juce::File::FollowSymlinks::no))
    {
        // The count shown is that of the entries examined before this one (0, 1, 2 ...); the
        // answer to go on is acted upon once this entry is examined.
        const bool goOn = visited == nullptr || visited (entriesVisited);

        const auto file = entry.getFile();
        const auto path = file.getFullPathName();
        const auto name = path.substring (path.lastIndexOfChar (juce::File::getSeparatorChar()) + 1);

        for (auto& p : patterns)
        {
            if (name.matchesWildcard (p, true))
            {
                results.add (file);
                break;
            }
        }

        ++entriesVisited;

        if (! goOn)
            return Ended::stopped;
    }

    return Ended::complete;
}

int DirectFileSearch::findFiles (juce::Array<juce::File>& results, const juce::File& folder,
                                 const juce::String& pattern, bool& cancelled)
{
    const int before = results.size();
    // Never stopped here; a folder it does not walk is the removal's to judge (whyNotWalked).
    cancelled = FolderWalk::walk (folder, juce::File::findFiles, true, FolderWalk::splitPatterns (pattern), results, {})
                  == FolderWalk::Ended::stopped;
    return results.size() - before;
}
