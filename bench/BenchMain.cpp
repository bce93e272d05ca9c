// pluginsetup-bench: times the installer's own work over a product ZIP, next to the floor of
// each step, and prints one "key=value ..." line per measurement for scripts/bench.
//
//   pluginsetup-bench startup ZIP
//       Assembles the archive from pieces over the ZIP (mapped into memory as the program
//       image would be), opens it and writes the start-up listing. One run per process, so
//       that the peak resident memory printed afterwards belongs to this run alone.
//
//   pluginsetup-bench plan ZIP RUNS
//       Only start-up, preparation, the plan and its floor of "passes" (for profiling).
//
//   pluginsetup-bench passes ZIP RUNS
//       The real wizard, in a window, on a temporary machine (program files, 64-bit program
//       files and the application-data folder below one temporary folder) with scripted
//       message boxes. Per run: start-up, preparation, buildPlan(true) into the empty program
//       files next to one plain inflate of the same entries, the install pass next to
//       "unzip -o" of the same ZIP, and the uninstall pass in a second wizard next to "rm -rf"
//       of what unzip wrote. The 50 ms message-loop runs of the progress display and the log
//       are counted (see PumpCounter.cpp), and so is the time spent in them. Right after unzip,
//       the physical floors of the install pass ("floors", in a child process). Last, the peak
//       resident memory of the whole process, the archive's size and the read-ahead's bound.
//
//   pluginsetup-bench floors ZIP FOLDER
//       Inflating every entry alone on one thread and on every core, and writing and flushing
//       the bytes alone into FOLDER, which must not exist (see ZipFloors.h).
#include "support/TestPlatform.h"
#include "support/ScriptedDialogs.h"
#include "productzip/ZipBuilder.h"
#include "payload/PayloadReadAhead.h"
#include "support/WizardAccess.h"
#include "PumpCounter.h"
#include "ZipFloors.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
    juce::JUCEApplicationBase* noApplication() { return nullptr; }

    double now()
    {
        return juce::Time::getMillisecondCounterHiRes() / 1000.0;
    }

    /** A line of /proc/self/status in megabytes (VmHWM: the peak resident size so far). */
    double statusMegabytes (const char* key)
    {
        const auto status = juce::File ("/proc/self/status").loadFileAsString();

        for (auto& line : juce::StringArray::fromLines (status))
            if (line.startsWith (key))
                return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue() / 1024.0;

        return -1.0;
    }

    /** The ZIP mapped into memory, served as the installer's 1,000,000-byte pieces. */
    struct MappedPayload
    {
        explicit MappedPayload (const juce::File& zip)
            : file (zip, juce::MemoryMappedFile::readOnly)
        {
            const auto* base = static_cast<const char*> (file.getData());

            for (auto range : splitIntoPieces ((juce::int64) file.getSize(), (juce::int64) payloadPieceSize))
                pieceList.push_back ({ base + range.getStart(), (size_t) range.getLength() });
        }

        PayloadPieces pieces() const  { return { pieceList.data(), (int) pieceList.size() }; }
        const juce::uint8* data() const { return static_cast<const juce::uint8*> (file.getData()); }
        size_t size() const             { return file.getSize(); }

        juce::MemoryMappedFile file;
        std::vector<PayloadPiece> pieceList;
    };

    //==============================================================================
    int runStartup (const juce::File& zip)
    {
        MappedPayload mapped (zip);

        const auto t0 = now();
        PayloadArchive archive;
        archive.assemble (mapped.pieces());
        juce::String startupLog;
        archive.appendListing (startupLog);
        const auto seconds = now() - t0;

        std::printf ("startup seconds=%.4f peak_rss_mb=%.1f entries=%d listing_lines=%d archive_mb=%.3f\n",
                     seconds, statusMegabytes ("VmHWM"), archive.getNumEntries(),
                     juce::StringArray::fromLines (startupLog.trimEnd()).size(), (double) mapped.size() / 1e6);
        return archive.getNumEntries() > 0 ? 0 : 1;
    }

    //==============================================================================
    struct FolderTotals
    {
        int files = 0;
        juce::int64 bytes = 0;
    };

    FolderTotals measureFolder (const juce::File& folder)
    {
        FolderTotals t;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        {
            ++t.files;
            t.bytes += entry.getFileSize();
        }

        return t;
    }

    /** What the passes write: the two program-files folders and the library's folder. */
    FolderTotals measureDestinations (const TestPlatform& platform, const juce::File& programFiles64)
    {
        FolderTotals t;

        for (auto& folder : { platform.programFiles, programFiles64, platform.commonAppData.getChildFile ("Wendral/Oskel") })
        {
            const auto f = measureFolder (folder);
            t.files += f.files;
            t.bytes += f.bytes;
        }

        return t;
    }

    double timeCommand (const juce::String& command)
    {
        const auto t0 = now();
        const auto status = std::system (command.toRawUTF8());
        const auto seconds = now() - t0;

        if (status != 0)
        {
            std::fprintf (stderr, "failed: %s\n", command.toRawUTF8());
            std::exit (1);
        }

        return seconds;
    }

    /** The floors (see ZipFloors.h), measured by this program in a process of its own, so that
        the bytes they hold in memory stay out of this process's peak; their "key=value" pairs. */
    juce::String measureFloors (const juce::File& zip, const juce::File& folder)
    {
        const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile);
        const auto command = "'" + self.getFullPathName() + "' floors '" + zip.getFullPathName() + "' '"
                           + folder.getFullPathName() + "'";
        ::sync();
        auto* child = ::popen (command.toRawUTF8(), "r");
        juce::String output;
        char buffer[512];

        while (child != nullptr && std::fgets (buffer, sizeof (buffer), child) != nullptr)
            output << buffer;

        if (child == nullptr || ::pclose (child) != 0 || ! output.startsWith ("floors "))
        {
            std::fprintf (stderr, "failed: %s\n", command.toRawUTF8());
            std::exit (1);
        }

        return output.fromFirstOccurrenceOf ("floors ", false, false).trim();
    }

    /** The wizard in its window, as the application shows it. */
    struct Wizard
    {
        Wizard (MyLookAndFeel& lookAndFeel, const PayloadPieces& pieces)
        {
            const auto t0 = now();
            wizard = std::make_unique<MainContentComponent> ("--bench", &lookAndFeel, pieces);
            constructionSeconds = now() - t0;

            window.setContentNonOwned (wizard.get(), true);
            window.centreWithSize (window.getWidth(), window.getHeight());
            window.setVisible (true);
        }

        ~Wizard()
        {
            window.clearContentComponent();
        }

        /** "I Agree", and the preparation it starts. */
        bool agree()
        {
            MainContentComponent::TestAccess (*wizard).licenseScreen->agreeButton.triggerClick();
            const auto end = juce::Time::getMillisecondCounter() + 60000;

            while (! MainContentComponent::TestAccess (*wizard).uninstallButton.isVisible() && juce::Time::getMillisecondCounter() < end)
                juce::MessageManager::getInstance()->runDispatchLoopUntil (10);

            return MainContentComponent::TestAccess (*wizard).uninstallButton.isVisible();
        }

        std::unique_ptr<MainContentComponent> wizard;
        double constructionSeconds = 0;
        juce::DocumentWindow window { "PluginSetup", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true };
    };

    /** Each row's destination: the conventional folders below the machine's program files. */
    juce::File destinationFor (PluginLocationInstaller& row, const TestPlatform& platform, const juce::File& programFiles64)
    {
        const auto& pf32 = platform.programFiles;
        const auto key = row.getSettingsKeyName();

        if (key == "ContentLibrary")  return platform.commonAppData.getChildFile ("Wendral/Oskel");
        if (key == "VST_32")          return pf32.getChildFile ("Steinberg/VSTPlugins");
        if (key == "VST_64")          return programFiles64.getChildFile ("Steinberg/VSTPlugins");
        if (key == "VST3_32")         return pf32.getChildFile ("Common Files/VST3");
        if (key == "VST3_64")         return programFiles64.getChildFile ("Common Files/VST3");
        return programFiles64.getChildFile ("Common Files/Avid/Audio/Plug-Ins");
    }

    void pointRows (MainContentComponent::TestAccess w, const TestPlatform& platform, const juce::File& programFiles64)
    {
        for (auto* row : w.targets)
        {
            row->getInstallToggle().setToggleState (true, juce::dontSendNotification);
            row->getFolderChooser().setCurrentFile (destinationFor (*row, platform, programFiles64), false,
                                                   juce::dontSendNotification);
        }
    }

    /** Times between two message boxes of a pass, with the pumps run in between. */
    struct PassTimer
    {
        void attach (ScriptedDialogs& dialogs, juce::String startTitle, juce::String endTitle)
        {
            dialogs.onShow = [this, startTitle, endTitle] (const ScriptedDialogs::Shown& shown)
            {
                if (shown.title == startTitle)
                {
                    PumpCounter::reset();
                    start = now();
                }
                else if (shown.title == endTitle)
                {
                    seconds = now() - start;
                    pumps = PumpCounter::count();
                    pumpSeconds = PumpCounter::seconds();
                    finished = true;
                }
            };
        }

        double start = 0, seconds = 0, pumpSeconds = 0;
        int pumps = 0;
        bool finished = false;
    };

    /** The boxes shown so far, titles and the start of each message. */
    juce::String describeBoxes (const ScriptedDialogs& dialogs)
    {
        juce::StringArray boxes;

        for (auto& box : dialogs.shown)
            boxes.add (box.title + " (" + box.message.substring (0, 300).replace ("\n", " / ") + ")");

        return boxes.joinIntoString (" | ");
    }

    int runPasses (const juce::File& zip, int runs, bool onlyPlan)
    {
        juce::JUCEApplicationBase::createInstance = &noApplication;
        juce::ScopedJuceInitialiser_GUI gui;

        MappedPayload mapped (zip);
        const auto entries = BenchZip::readCentralDirectory (mapped.data(), mapped.size());
        std::vector<unsigned char> inflateBuffer (256 * 1024);
        MyLookAndFeel lookAndFeel;
        juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

        for (int run = 1; run <= runs; ++run)
        {
            // A 32-bit installer on 64-bit Windows: "Program Files (x86)" and "Program Files".
            TestPlatform platform;
            ScriptedDialogs dialogs;
            platform.programFiles = platform.root.getChildFile ("Program Files (x86)");
            const auto programFiles64 = platform.root.getChildFile ("Program Files");
            platform.programFiles.createDirectory();
            programFiles64.createDirectory();

            juce::String line;
            line << "passes run=" << run;

            // Start-up and preparation.
            auto first = std::make_unique<Wizard> (lookAndFeel, mapped.pieces());
            MainContentComponent::TestAccess w (*first->wizard);
            line << " construct=" << juce::String (first->constructionSeconds, 4);

            if (! first->agree())
            {
                std::fprintf (stderr, "the preparation did not end\n");
                return 1;
            }

            pointRows (w, platform, programFiles64);

            // The floor: one plain inflate of the entries the plan sizes, once before and once
            // after the plan, so that both see the machine as the plan did.
            const auto inflateAll = [&]
            {
                juce::int64 inflated = 0;

                for (auto* row : w.targets)
                    for (auto& e : entries)
                        if (row->isFolderItem() ? (e.name.startsWith (row->getArchivePath()) && ! e.isLink)
                                                : e.name.equalsIgnoreCase (row->getArchivePath()))
                            inflated += BenchZip::inflateEntry (mapped.data(), e, inflateBuffer.data(), inflateBuffer.size());

                return inflated;
            };

            auto t0 = now();
            inflateAll();
            const auto inflateBefore = now() - t0;

            // The plan, into empty program files.
            PumpCounter::reset();
            t0 = now();
            const auto plan = w.wizard.buildPlan (true);
            const auto planSeconds = now() - t0;
            const auto planPumps = PumpCounter::count();
            const auto planPumpSeconds = PumpCounter::seconds();

            juce::int64 required = 0;
            for (auto& [key, drive] : plan.drives)
                required += drive.required;

            t0 = now();
            const auto inflated = inflateAll();
            const auto inflateSeconds = (inflateBefore + now() - t0) / 2;

            line << " plan=" << juce::String (planSeconds, 4) << " plan_pumps=" << planPumps
                 << " plan_pump_seconds=" << juce::String (planPumpSeconds, 4)
                 << " plan_required_bytes=" << required << " plan_items=" << plan.itemsToCreate.size()
                 << " inflate=" << juce::String (inflateSeconds, 4) << " inflated_bytes=" << inflated;

            if (onlyPlan)
            {
                std::printf ("%s\n", line.toRawUTF8());
                first.reset();
                continue;
            }

            // The install pass, from the confirmation to "Installation has finished!".
            PassTimer install;
            install.attach (dialogs, "Please confirm the installation settings:", "Installation has finished!");
            dialogs.answer ({ 1 });
            ::sync();
            w.buttonClicked (&w.installButton);

            if (! install.finished)
            {
                std::fprintf (stderr, "the install pass did not finish: %s\n", describeBoxes (dialogs).toRawUTF8());
                return 1;
            }

            const auto installed = measureDestinations (platform, programFiles64);
            line << " install=" << juce::String (install.seconds, 4) << " install_pumps=" << install.pumps
                 << " install_pump_seconds=" << juce::String (install.pumpSeconds, 4)
                 << " installed_files=" << installed.files << " installed_bytes=" << installed.bytes;

            // The floor: unzip into a fresh folder of the same file system.
            const auto unzipFolder = platform.root.getChildFile ("Unzipped");
            ::sync();
            const auto unzipSeconds = timeCommand ("unzip -o -q '" + zip.getFullPathName() + "' -d '" + unzipFolder.getFullPathName() + "'");
            const auto unzipped = measureFolder (unzipFolder);
            line << " unzip=" << juce::String (unzipSeconds, 4) << " unzipped_files=" << unzipped.files
                 << " unzipped_bytes=" << unzipped.bytes;

            // The physical floors, on the same file system, right after the pass and unzip.
            line << " " << measureFloors (zip, platform.root.getChildFile ("Floors"));

            // The uninstall pass, run by a second start of the installer.
            first.reset();
            auto second = std::make_unique<Wizard> (lookAndFeel, mapped.pieces());
            MainContentComponent::TestAccess w2 (*second->wizard);
            second->agree();
            pointRows (w2, platform, programFiles64);

            PassTimer uninstall;
            uninstall.attach (dialogs, "Uninstalling: ", "Uninstallation has finished!");
            dialogs.answer ({ 1 });
            ::sync();
            w2.buttonClicked (&w2.uninstallButton);

            if (! uninstall.finished)
            {
                std::fprintf (stderr, "the uninstall pass did not finish: %s\n", describeBoxes (dialogs).toRawUTF8());
                return 1;
            }

            const auto remaining = measureDestinations (platform, programFiles64);
            line << " uninstall=" << juce::String (uninstall.seconds, 4) << " uninstall_pumps=" << uninstall.pumps
                 << " uninstall_pump_seconds=" << juce::String (uninstall.pumpSeconds, 4)
                 << " left_files=" << remaining.files;

            ::sync();
            const auto rmSeconds = timeCommand ("rm -rf '" + unzipFolder.getFullPathName() + "'");
            line << " rm=" << juce::String (rmSeconds, 4);

            second.reset();
            dialogs.onShow = nullptr;
            std::printf ("%s\n", line.toRawUTF8());
            std::fflush (stdout);
        }

        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        // The install pass's read-ahead holds up to this many inflated bytes on top of the
        // archive's pages, so the peak is judged with it (in the peak's megabytes, 2^20 bytes).
        std::printf ("whole peak_rss_mb=%.1f archive_mb=%.3f bound_mb=%.1f\n", statusMegabytes ("VmHWM"),
                     (double) mapped.size() / 1e6, (double) PayloadReadAhead::defaultBound / (1024.0 * 1024.0));
        return 0;
    }
}

int main (int argc, char** argv)
{
    const juce::String command (argc > 1 ? argv[1] : "");

    if (command == "startup" && argc == 3)
        return runStartup (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]));

    if (command == "floors" && argc == 4)
    {
        const auto cwd = juce::File::getCurrentWorkingDirectory();
        return BenchZip::runFloors (cwd.getChildFile (argv[2]), cwd.getChildFile (argv[3]));
    }

    if ((command == "passes" || command == "plan") && argc == 4)
        return runPasses (juce::File::getCurrentWorkingDirectory().getChildFile (argv[2]), juce::String (argv[3]).getIntValue(),
                          command == "plan");

    std::fprintf (stderr, "Usage: %s startup ZIP | passes ZIP RUNS | plan ZIP RUNS | floors ZIP FOLDER\n", argv[0]);
    return 2;
}
