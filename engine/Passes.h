#pragma once

#include "engine/Engine.h"

/** What the wizard hears while a pass runs, to show it. */
class PassListener
{
public:
    virtual ~PassListener() = default;

    /** Before the step of the target at index (of numTargets): the progress is index / numTargets. */
    virtual void targetStarting (int index, int numTargets) = 0;

    /** After the step of the target at index. */
    virtual void targetEnded (int index, StepOutcome outcome) = 0;
};

/** How a pass ended. */
struct PassResult
{
    bool completed = true;              // false: a step stopped the pass
    juce::StringArray notInstalled;     // display names of the targets that could not be written (or removed) whole
    juce::StringArray partlyInstalled;  // those of them that are partly new, partly as they were
    juce::StringArray setAside;         // old items that wait beside their place to be put back (a
                                        // cancelled pass included)
};

namespace Engine
{
    /** The walk of every pass and of the plan over the targets: visit is called with the index of
        each target in order, except a 64-bit target on a 32-bit system, which is skipped without
        a step. The walk stops as soon as visit returns false, and then returns false. */
    bool visitUsableTargets (const juce::Array<TargetWork>& targets, bool operatingSystemIs64Bit,
                             const std::function<bool (int index)>& visit);

    /** Runs installTarget over the targets in order; 64-bit targets are skipped on a 32-bit
        system. An empty line is logged after every target that lets the pass go on. */
    PassResult runInstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                               bool operatingSystemIs64Bit, PassListener& listener);

    /** The same with uninstallTarget. */
    PassResult runUninstallPass (const juce::Array<TargetWork>& targets, EngineContext& context,
                                 bool operatingSystemIs64Bit, PassListener& listener);
}
