#include "engine/Passes.h"
#include "engine/Staging.h"

namespace
{
    PassResult runPass (const juce::Array<TargetWork>& targets, EngineContext& context, bool system64,
                        PassListener& listener, StepOutcome (*step) (const TargetWork&, EngineContext&))
    {
        PassResult result;
        const int n = targets.size();

        for (int i = 0; i < n; ++i)
        {
            const auto& target = targets.getReference (i);

            // Without a progress step: the row is not there for this system.
            if (target.is64Bit && ! system64)
                continue;

            listener.targetStarting (i, n);
            const auto outcome = step (target, context);
            listener.targetEnded (i, outcome);

            if (! passGoesOn (outcome))
            {
                result.completed = false;
                return result;
            }

            if (outcome == StepOutcome::notInstalled)
            {
                result.notInstalled.add (target.displayName);
                const auto aside = Staging::findSetAside (target.getInstallFile());

                if (aside != juce::File())
                    result.setAside.add (aside.getFullPathName());
            }

            context.log ({});
        }

        return result;
    }
}

PassResult Engine::runInstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                                   bool operatingSystemIs64Bit, PassListener& listener)
{
    return runPass (targets, context, operatingSystemIs64Bit, listener, &Engine::installTarget);
}

PassResult Engine::runUninstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                                     bool operatingSystemIs64Bit, PassListener& listener)
{
    return runPass (targets, context, operatingSystemIs64Bit, listener, &Engine::uninstallTarget);
}
