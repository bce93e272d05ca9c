#include "engine/FolderWalk.h"
#include "engine/EngineContext.h"
#include "platform/FileSystem.h"
#include "platform/FolderTrust.h"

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

namespace
{
    using Visited = std::function<bool (int)>;

    /** The walk of one tree that enters no link; entriesVisited counts on across trees. */
    FolderWalk::Ended walkTree (const juce::File& folder, int whatToLookFor, bool recursive,
                                const juce::StringArray& patterns, juce::Array<juce::File>& results,
                                const Visited& visited, int& entriesVisited)
    {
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
                return FolderWalk::Ended::stopped;
        }

        return FolderWalk::Ended::complete;
    }

    /** folder's tree, then the tree behind every trusted link in it, each tree once and under its
        real path, so that what is found there is named where it lies. */
    FolderWalk::Ended walkFollowingTrusted (juce::File folder, int whatToLookFor, bool recursive,
                                            const juce::StringArray& patterns, juce::Array<juce::File>& results,
                                            const Visited& visited, int& entriesVisited, juce::StringArray& walked)
    {
        if (folder.isSymbolicLink())
        {
            if (! isTrustedLink (folder))
                return FolderWalk::Ended::notWalked;

            folder = folder.getLinkedTarget();
        }

        // A link to a link, or one to another host, is not followed further.
        if (FolderWalk::whyNotWalked (folder).isNotEmpty() || ! folder.isDirectory())
            return FolderWalk::Ended::notWalked;

        // Links that lead round in a circle, or to a tree walked already.
        if (walked.contains (folder.getFullPathName()))
            return FolderWalk::Ended::complete;

        walked.add (folder.getFullPathName());
        const auto ended = walkTree (folder, whatToLookFor, recursive, patterns, results, visited, entriesVisited);

        if (ended != FolderWalk::Ended::complete || ! recursive)
            return ended;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findDirectories,
                                                                juce::File::FollowSymlinks::no))
            if (entry.getFile().isSymbolicLink()
                 && walkFollowingTrusted (entry.getFile(), whatToLookFor, recursive, patterns, results, visited,
                                          entriesVisited, walked) == FolderWalk::Ended::stopped)
                return FolderWalk::Ended::stopped;

        return FolderWalk::Ended::complete;
    }
}

FolderWalk::Ended FolderWalk::walk (const juce::File& folder, int whatToLookFor, bool recursive,
                                    const juce::StringArray& patterns, juce::Array<juce::File>& results,
                                    const std::function<bool (int)>& visited, Links links)
{
    int entriesVisited = 0;

    if (links == Links::followTrusted)
    {
        juce::StringArray walked;
        return walkFollowingTrusted (folder, whatToLookFor, recursive, patterns, results, visited, entriesVisited, walked);
    }

    if (whyNotWalked (folder).isNotEmpty())
        return Ended::notWalked;

    return walkTree (folder, whatToLookFor, recursive, patterns, results, visited, entriesVisited);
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
