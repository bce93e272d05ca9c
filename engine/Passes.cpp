#include "engine/Passes.h"
#include "engine/ArchiveFolderExtraction.h"
#include "engine/Staging.h"
#include "platform/FileSystem.h"
#include <map>

namespace
{
    /** Every volume the pass wrote to is flushed before its end box can say "finished": a power
        cut in the seconds after it must not bring back old items. A target on a volume that
        could not be flushed is not reported finished. */
    void flushVolumes (const juce::Array<TargetWork>& targets, const std::map<int, StepOutcome>& outcomes,
                       EngineContext& context, PassResult& result)
    {
        juce::Array<juce::File> flushed, failed;

        for (const auto& [index, outcome] : outcomes)
        {
            const auto& target = targets.getReference (index);
            const auto& folder = target.destinationFolder;

            if (outcome == StepOutcome::untouched || folder == juce::File() || ! folder.isDirectory())
                continue;

            if (! flushed.contains (folder) && ! failed.contains (folder))
            {
                if (FileSystem::getCurrent().flushVolume (folder))
                {
                    flushed.add (folder);
                }
                else
                {
                    failed.add (folder);
                    context.log ("Could not flush to the disk: " + folder.getFullPathName());
                }
            }

            if (failed.contains (folder) && outcome == StepOutcome::finished)
                result.notInstalled.addIfNotAlreadyThere (target.displayName);
        }
    }

    PassResult runPass (const juce::Array<TargetWork>& targets, EngineContext& context, bool system64,
                        PassListener& listener, StepOutcome (*step) (const TargetWork&, EngineContext&))
    {
        PassResult result;
        std::map<int, StepOutcome> outcomes;
        const int n = targets.size();

        result.completed = Engine::visitUsableTargets (targets, system64, [&] (int i)
        {
            const auto& target = targets.getReference (i);

            listener.targetStarting (i, n);
            const auto outcome = step (target, context);
            Staging::forgetGone (context.log);      // what the step made is in place or gone by now
            listener.targetEnded (i, outcome);
            outcomes[i] = outcome;

            // An old item that could not be put back waits beside its place, whether the user
            // went on past it or cancelled there: the end box must say where.
            if (outcome == StepOutcome::notInstalled || ! passGoesOn (outcome))
            {
                const auto aside = Staging::findSetAside (target.getInstallFile());

                if (aside != juce::File())
                    result.setAside.add (aside.getFullPathName());
            }

            if (! passGoesOn (outcome))
                return false;

            if (outcome == StepOutcome::notInstalled || outcome == StepOutcome::partlyInstalled)
                result.notInstalled.add (target.displayName);

            if (outcome == StepOutcome::partlyInstalled)
                result.partlyInstalled.add (target.displayName);

            context.log ({});
            return true;
        });

        flushVolumes (targets, outcomes, context, result);
        return result;
    }

    /** The entries the install pass will write, in the order it will write them: those of every
        ticked target that has a folder. A step that ends before its writes only leaves its
        entries unread; the next step's are found further on. */
    std::vector<int> entriesToWrite (const juce::Array<TargetWork>& targets, const PayloadArchive& archive, bool system64)
    {
        std::vector<int> order;

        Engine::visitUsableTargets (targets, system64, [&] (int i)
        {
            const auto& target = targets.getReference (i);

            if (target.ticked && target.destinationFolder != juce::File())
            {
                if (target.folderItem)
                    appendFolderFileEntries (archive, target.archivePath, order);
                else
                    order.push_back (archive.indexOfEntry (target.archivePath));
            }

            return true;
        });

        return order;
    }
}

bool Engine::visitUsableTargets (const juce::Array<TargetWork>& targets, bool operatingSystemIs64Bit,
                                 const std::function<bool (int)>& visit)
{
    for (int i = 0; i < targets.size(); ++i)
    {
        // Without a step: the target is not there for this system.
        if (targets.getReference (i).is64Bit && ! operatingSystemIs64Bit)
            continue;

        if (! visit (i))
            return false;
    }

    return true;
}

PassResult Engine::runInstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                                   bool operatingSystemIs64Bit, PassListener& listener)
{
    // The entries are inflated ahead on a thread of their own while the steps write, flush and
    // show their progress; the thread is stopped and joined when the pass ends, however it ends.
    PayloadReadAhead readAhead (context.archive, entriesToWrite (targets, context.archive, operatingSystemIs64Bit),
                                context.readAheadBound);
    auto passContext = context;
    passContext.readAhead = &readAhead;
    return runPass (targets, passContext, operatingSystemIs64Bit, listener, &Engine::installTarget);
}

PassResult Engine::runUninstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                                     bool operatingSystemIs64Bit, PassListener& listener)
{
    return runPass (targets, context, operatingSystemIs64Bit, listener, &Engine::uninstallTarget);
}
