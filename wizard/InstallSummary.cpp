#include "wizard/InstallSummary.h"
#include "wizard/MainContentComponent.h"
#include "platform/Dialogs.h"
#include "platform/Platform.h"

juce::int64 roundToMegabytes (juce::int64 bytes)
{
    return (bytes + 999999) / 1000000;
}

juce::String formatMegabytes (juce::int64 megabytes)
{
    if (megabytes >= 1000)
        return juce::String ((double) megabytes / 1000.0, 2) + " GB";

    return juce::String (megabytes) + " MB";
}

juce::String joinLines (const juce::Array<juce::File>& files)
{
    juce::String s;

    for (auto& f : files)
        s << f.getFullPathName() << "\n";

    return s;
}

juce::String getSummaryLists (const InstallPlan& plan)
{
    juce::String lists;

    auto add = [&lists] (const juce::Array<juce::File>& list, const char* heading)
    {
        if (! list.isEmpty())
            lists << heading << joinLines (list) << "\n";
    };

    add (plan.foldersToCreate, "The following directories will be created:\n");
    add (plan.itemsToCreate, "The following files will be created:\n");
    add (plan.itemsToReplace, "The following files will be replaced:\n");
    return lists;
}

juce::String getSpaceLines (const InstallPlan& plan, bool& tooFull)
{
    juce::String space;
    tooFull = false;

    for (auto& [key, drive] : plan.drives)
    {
        const auto requiredMB = roundToMegabytes (drive.required);
        const auto freeMB = roundToMegabytes (drive.free);

        if (requiredMB < 0)
        {
            space << "Freed hard disk space on '" << key << "': " << formatMegabytes (requiredMB) << "\n";
            continue;
        }

        if (requiredMB > freeMB)
        {
            tooFull = true;
            space << "Warning!:";
        }

        space << "Required additional space on '" << key << "': " << formatMegabytes (requiredMB)
              << "   Free space on disk: " << formatMegabytes (freeMB) << "\n";
    }

    return space;
}

//==============================================================================
bool MainContentComponent::visitUsableRows (std::function<bool (PluginLocationInstaller&)> visit)
{
    // A 64-bit row on a 32-bit system is skipped without a progress step.
    const bool system64 = Platform::getCurrent().isOperatingSystem64Bit();
    const int n = targets.size();

    for (int i = 0; i < n; ++i)
    {
        auto* row = targets[i];

        if (row->is64Bit() && ! system64)
            continue;

        progressComponent.setProgress ((float) i / (float) n);

        if (! visit (*row))
            return false;
    }

    return true;
}

InstallPlan MainContentComponent::buildPlan (bool install)
{
    InstallPlan plan;

    visitUsableRows ([&] (PluginLocationInstaller& row)
    {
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
    const auto lists = getSummaryLists (plan);
    bool tooFull = false;
    const auto space = getSpaceLines (plan, tooFull);
    auto& dialogs = Dialogs::getCurrent();

    if (tooFull)
    {
        dialogs.showMessageBox (juce::MessageBoxIconType::InfoIcon, "Not Enough Space!", space + "\n" + lists, {});
        setBusy (false);
        return;
    }

    if (! dialogs.showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Please confirm the installation settings:",
                                   lists + "\n" + space + "\n", "Install Now!", "Cancel"))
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
    const auto message = plan.itemsToReplace.isEmpty()
                           ? juce::String()
                           : "The following files will be removed:\n" + joinLines (plan.itemsToReplace) + "\n";

    if (! Dialogs::getCurrent().showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Uninstalling: ", message,
                                                 "Uninstall Now!", "Cancel"))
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

    const bool completed = visitUsableRows ([&] (PluginLocationInstaller& row)
    {
        if (! (install ? row.installTarget() : row.uninstallTarget()))
            return false;

        appendLog ({});
        return true;
    });

    progressComponent.setProgress (1.0f);

    if (completed)
    {
        installButton.setEnabled (false);
        uninstallButton.setEnabled (false);
    }

    const auto title = completed ? (install ? "Installation has finished!" : "Uninstallation has finished!")
                                 : (install ? "Installation canceled!" : "Uninstallation canceled!");

    dialogs.showMessageBox (juce::MessageBoxIconType::InfoIcon, title, {}, {});

    // The wizard stays busy: the run is over and the application ends.
    platform.quit();
}
