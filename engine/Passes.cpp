#include "engine/Passes.h"
#include "engine/Staging.h"

namespace
{
    PassResult runPass (const juce::Array<TargetWork>& targets, EngineContext& context, bool system64,
                        PassListener& listener, StepOutcome (*step) (const TargetWork&, EngineContext&))
    {
        PassResult result;
        const int n = targets.size();

        result.completed = Engine::visitUsableTargets (targets, system64, [&] (int i)
        {
            const auto& target = targets.getReference (i);

            listener.targetStarting (i, n);
            const auto outcome = step (target, context);
            listener.targetEnded (i, outcome);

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

            if (outcome == StepOutcome::notInstalled)
                result.notInstalled.add (target.displayName);

            context.log ({});
            return true;
        });

        return result;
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
    return runPass (targets, context, operatingSystemIs64Bit, listener, &Engine::installTarget);
}

PassResult Engine::runUninstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                                     bool operatingSystemIs64Bit, PassListener& listener)
{
    return runPass (targets, context, operatingSystemIs64Bit, listener, &Engine::uninstallTarget);
}
