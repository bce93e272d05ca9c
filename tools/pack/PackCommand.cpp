#include "pack/PackCommand.h"
#include "productcheck/ProductCheck.h"
#include "productzip/ZipBuilder.h"

namespace PackCommand
{

juce::String usage()
{
    return "Usage: pluginsetup-pack [options] PRODUCT\n"
           "\n"
           "Checks a product against everything the installer demands of it, then writes what the\n"
           "build embeds. PRODUCT is a product folder (metaData/, VST 32bit/, ..., ContentLibrary/)\n"
           "or a ready .zip with the same layout.\n"
           "\n"
           "Options:\n"
           "  --zip OUT.zip     write the archive the installer embeds (a folder is zipped: every\n"
           "                    folder as its own entry ahead of its contents, names sorted)\n"
           "  --asm OUT.S       write the assembler source that embeds OUT.zip as 1,000,000-byte pieces\n"
           "  --exe BUILD_DIR   configure and build the installer with this product in BUILD_DIR\n"
           "                    (cmake -DPLUGINSETUP_PRODUCT=PRODUCT, target PluginSetup); then run\n"
           "                    scripts/build-windows 32, when the project has it, for the Windows .exe\n"
           "  --project DIR     the PluginSetup sources that --exe builds (default: the ones this\n"
           "                    program was built from)\n"
           "  --allow-broken    go on when the product fails its checks (they are printed as warnings);\n"
           "                    only for testing the installer's own failure paths\n"
           "  --help            show this text\n"
           "\n"
           "Every problem is one line: the entry, what is wrong, and what the installer would do at the\n"
           "user's (its message box and exit code). Errors stop the command, warnings do not.\n"
           "\n"
           "Exit status: 0 done; 1 failed; 2 bad command line; 3 the product fails its checks.\n";
}

bool parse (const juce::StringArray& args, const juce::File& cwd, Options& options, juce::String& error)
{
    juce::String product;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "--help" || a == "-h")
        {
            options.help = true;
            return true;
        }

        if (a == "--allow-broken")
        {
            options.allowBroken = true;
        }
        else if (a == "--zip" || a == "--asm" || a == "--exe" || a == "--project")
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = a + " needs a path";
                return false;
            }

            const auto file = cwd.getChildFile (args[++i]);

            if (a == "--zip")       options.zipOut = file;
            else if (a == "--asm")  options.asmOut = file;
            else if (a == "--exe")  options.exeBuildDir = file;
            else                    options.projectDir = file;
        }
        else if (a.startsWith ("-"))
        {
            error = "unknown option " + a;
            return false;
        }
        else if (product.isNotEmpty())
        {
            error = "more than one product given";
            return false;
        }
        else
        {
            product = a;
        }
    }

    if (product.isEmpty())
    {
        error = "no product given";
        return false;
    }

    options.product = cwd.getChildFile (product);
    return true;
}

juce::String progressBar (double fraction, int width)
{
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const auto filled = juce::roundToInt (fraction * width);
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled) + "] "
           + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
}

juce::Array<juce::StringArray> exeBuildCommands (const Options& options, const juce::File& product)
{
    juce::Array<juce::StringArray> commands;
    const auto dir = options.exeBuildDir.getFullPathName();

    commands.add ({ "cmake", "-S", options.projectDir.getFullPathName(), "-B", dir,
                    "-DPLUGINSETUP_PRODUCT=" + product.getFullPathName(),
                    juce::String ("-DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=") + (options.allowBroken ? "ON" : "OFF") });
    commands.add ({ "cmake", "--build", dir, "--target", "PluginSetup", "--parallel" });

    const auto windows = options.projectDir.getChildFile ("scripts/build-windows");

    // The Windows build takes the product from the environment and builds the 32-bit installer.
    if (windows.existsAsFile())
    {
        juce::StringArray command { "env", "PLUGINSETUP_PRODUCT=" + product.getFullPathName() };

        if (options.allowBroken)
            command.add ("CMAKE_EXTRA_ARGS=-DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=ON");

        command.add (windows.getFullPathName());
        command.add ("32");
        commands.add (command);
    }

    return commands;
}

namespace
{
    /** Runs a command, passing its output on as it comes; true if it exits with 0. */
    bool runCommand (const juce::StringArray& command, std::ostream& log)
    {
        log << "$ " << command.joinIntoString (" ") << std::endl;

        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        {
            log << "pluginsetup-pack: cannot start " << command[0] << std::endl;
            return false;
        }

        char buffer[4096];

        for (;;)
        {
            const auto n = process.readProcessOutput (buffer, sizeof (buffer));

            if (n <= 0)
                break;

            log.write (buffer, n);
            log.flush();
        }

        process.waitForProcessToFinish (-1);
        return process.getExitCode() == 0;
    }

    juce::File findBuiltInstaller (const juce::File& buildDir)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (buildDir.getChildFile ("app"), true, "PluginSetup",
                                                                juce::File::findFiles))
            return entry.getFile();

        return {};
    }

    juce::int64 totalFileBytes (const juce::File& folder)
    {
        juce::int64 total = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            total += entry.getFileSize();

        return total;
    }
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    Options options;
    juce::String error;

   #ifdef PLUGINSETUP_PROJECT_DIR
    options.projectDir = juce::File (PLUGINSETUP_PROJECT_DIR);
   #endif

    if (! parse (args, juce::File::getCurrentWorkingDirectory(), options, error))
    {
        err << "pluginsetup-pack: " << error << "\n\n" << usage();
        return exitUsage;
    }

    if (options.help)
    {
        out << usage();
        return 0;
    }

    const auto fail = [&err] (const juce::String& message)
    {
        err << "pluginsetup-pack: " << message << std::endl;
        return exitFailure;
    };

    const auto& product = options.product;
    std::unique_ptr<juce::TemporaryFile> temporaryZip;
    juce::File zip;

    if (product.isDirectory())
    {
        if (options.zipOut == juce::File())
            temporaryZip = std::make_unique<juce::TemporaryFile> (".zip");

        zip = temporaryZip != nullptr ? temporaryZip->getFile() : options.zipOut;

        if (! zip.getParentDirectory().createDirectory())
            return fail ("cannot create the folder of " + zip.getFullPathName());

        std::function<void (double)> progress;
        const auto total = totalFileBytes (product);
        int shownPercent = -1;

        if (showProgress && total >= progressThresholdBytes)
            progress = [&] (double done)
            {
                const auto percent = juce::roundToInt (done * 100.0);

                if (percent != shownPercent)
                {
                    shownPercent = percent;
                    err << "\rPacking " << progressBar (done) << " of " << total / 1000000 << " MB" << std::flush;
                }
            };

        const bool zipped = zipProductFolder (product, zip, error, progress);

        if (progress != nullptr)
            err << std::endl;

        if (! zipped)
            return fail (error);
    }
    else if (product.existsAsFile() && product.hasFileExtension ("zip"))
    {
        zip = product;

        if (options.zipOut != juce::File() && options.zipOut != product)
        {
            if (! options.zipOut.getParentDirectory().createDirectory() || ! product.copyFileTo (options.zipOut))
                return fail ("cannot write " + options.zipOut.getFullPathName());

            zip = options.zipOut;
        }
    }
    else if (! product.exists())
    {
        return fail ("the product " + product.getFullPathName() + " does not exist");
    }
    else
    {
        return fail ("the product " + product.getFullPathName() + " is neither a folder nor a .zip file");
    }

    const auto report = ProductCheck::checkZipFile (zip);
    out << report.describeProblems (options.allowBroken) << report.summaryTable() << std::flush;

    if (! report.passes() && ! options.allowBroken)
    {
        // A build that embeds the product must not find a ZIP left over from this run.
        if (options.zipOut != juce::File() && options.zipOut != product)
            options.zipOut.deleteFile();

        err << "pluginsetup-pack: " << product.getFullPathName() << " fails " << report.countErrors()
            << (report.countErrors() == 1 ? " check" : " checks")
            << "; fix the product, or embed it anyway with --allow-broken"
            << " (in a build: -DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=ON)" << std::endl;
        return exitBrokenProduct;
    }

    if (options.asmOut != juce::File()
        && ! writePayloadAssembly (zip, options.asmOut, (size_t) ProductCheck::pieceSize, error))
        return fail (error);

    if (options.exeBuildDir != juce::File())
    {
        if (! options.projectDir.getChildFile ("CMakeLists.txt").existsAsFile())
            return fail ("--exe needs the PluginSetup sources: " + options.projectDir.getFullPathName()
                         + " has no CMakeLists.txt (give --project DIR)");

        const auto commands = exeBuildCommands (options, product);

        for (int i = 0; i < commands.size(); ++i)
        {
            if (! runCommand (commands[i], err))
                return fail ("building the installer failed: " + commands[i].joinIntoString (" "));

            // The first two commands build the installer for this machine.
            if (i == 1)
                out << "Installer: " << findBuiltInstaller (options.exeBuildDir).getFullPathName() << std::endl;
        }
    }

    return 0;
}

} // namespace PackCommand
