// The wizard's two passes and the plan behind the summary: what "Install Now!" and
// "Uninstall" run once the preparation is over.
#include "wizard/MainContentComponent.h"
#include "wizard/InstallSummary.h"
#include "engine/Passes.h"
#include "targets/SearchFileThread.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

//==============================================================================
juce::Array<TargetWork> MainContentComponent::describeTargets()
{
    juce::Array<TargetWork> work;

    for (auto* row : targets)
        work.add (row->describe());

    return work;
}

InstallPlan MainContentComponent::buildPlan (bool install)
{
    InstallPlan plan;
    const int n = targets.size();

    // The folders as the user is shown them: the pass changes each only while it is still the
    // same folder.
    plannedWork = describeTargets();

    for (auto& work : plannedWork)
        if (work.destinationFolder != juce::File())
            work.confirmedIdentity = NativeSystem::identityOf (work.destinationFolder, true);

    // The rows a pass would touch, walked as the pass walks them, with the progress at each.
    Engine::visitUsableTargets (plannedWork, Platform::getCurrent().isOperatingSystem64Bit(), [&] (int i)
    {
        progressComponent.setProgress ((float) i / (float) n);
        auto& row = *targets[i];

        if (row.isTargetEnabled())
            row.addToPlan (plan, install);

        return true;
    });

    progressComponent.setProgress (1.0f);
    return plan;
}

void MainContentComponent::runInstall()
{
    setBusy (true);

    const auto plan = buildPlan (true);

    // A quit asked for while the plan was built: no box is opened whose answer would not count.
    if (isEnding())
    {
        setBusy (false);
        return;
    }

    const auto lists = getSummaryLists (plan);
    bool tooFull = false;
    const auto space = getSpaceLines (plan, tooFull);
    auto& dialogs = Dialogs::getCurrent();

    if (tooFull)
    {
        dialogs.showMessageBox (Dialogs::Icon::info, "Not Enough Space!", space + "\n" + lists, {});
        setBusy (false);
        return;
    }

    // A quit asked for while the box was open wins over its answer.
    if (! dialogs.showOkCancelBox (Dialogs::Icon::question, "Please confirm the installation settings:",
                                   lists + "\n" + space + "\n", "Install Now!", "Cancel")
        || isEnding())
    {
        setBusy (false);
        return;
    }

    runPass (true);
}

void MainContentComponent::runUninstall()
{
    setBusy (true);

    const auto plan = buildPlan (false);

    if (isEnding())
    {
        setBusy (false);
        return;
    }

    const auto message = plan.itemsToReplace.isEmpty()
                           ? juce::String()
                           : "The following files will be removed:\n" + joinLines (plan.itemsToReplace) + "\n";

    if (! Dialogs::getCurrent().showOkCancelBox (Dialogs::Icon::question, "Uninstalling: ", message,
                                                 "Uninstall Now!", "Cancel")
        || isEnding())
    {
        setBusy (false);
        return;
    }

    runPass (false);
}

void MainContentComponent::runPass (bool install)
{
    auto& dialogs = Dialogs::getCurrent();
    auto& platform = Platform::getCurrent();

    // The rows are out of the user's reach from the plan to the end of the pass: described
    // there once, they stay so.
    const auto work = plannedWork;

    struct RowListener : public PassListener
    {
        explicit RowListener (MainContentComponent& w) : wizard (w) {}

        void targetStarting (int index, int numTargets) override
        {
            wizard.progressComponent.setProgress ((float) index / (float) numTargets);
        }

        void targetEnded (int index, StepOutcome outcome) override
        {
            wizard.targets[index]->applyOutcome (outcome);
        }

        MainContentComponent& wizard;
    };

    PassResult result;

    {
        // Under the machine-wide lock while it changes the disk; "Cancel" leaves the rows as they were.
        const auto lock = holdInstallationLock();

        if (lock == nullptr)
        {
            setBusy (false);
            return;
        }

        RowListener listener (*this);
        auto context = SearchWindowFileSearch::makeContext (*this);
        const bool system64 = platform.isOperatingSystem64Bit();
        result = install ? Engine::runInstallPass (work, context, system64, listener)
                         : Engine::runUninstallPass (work, context, system64, listener);
    }

    progressComponent.setProgress (1.0f);

    if (result.completed)
    {
        installButton.setEnabled (false);
        uninstallButton.setEnabled (false);
    }

    juce::String title, message;

    if (! result.completed)
    {
        title = install ? "Installation canceled!" : "Uninstallation canceled!";
        message = getSetAsideMessage (result.setAside);
    }
    else if (! result.notInstalled.isEmpty())
    {
        title = install ? "Installation is incomplete!" : "Uninstallation is incomplete!";
        message = install ? getIncompleteMessage (result.notInstalled, result.setAside, result.partlyInstalled)
                          : getIncompleteRemovalMessage (result.notInstalled, result.setAside);
    }
    else
        title = install ? "Installation has finished!" : "Uninstallation has finished!";

    dialogs.showMessageBox (Dialogs::Icon::info, title, message, {});

    // The run is over and the application ends; nothing starts in the meantime.
    quitRequested = true;
    setBusy (false);
}
