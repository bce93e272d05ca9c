/*
 * Turns a product folder or ZIP into a checked archive and, on request, into assembler source and
 * a Windows installer. Control runs through run: parse fills Options, the product is zipped,
 * rewritten or taken as it stands, ProductCheck judges the resulting archive, and only then are
 * the outputs that depend on it made. Builds are described as plain argument lists by
 * exeBuildCommands and carried out one after another, with finishWindowsInstaller copying,
 * signing, checking and hashing the result. Errors travel as text in a shared string or as an exit
 * code, and the first failure ends the command.
 */
#include "pack/PackCommand.h"
#include "productcheck/ProductCheck.h"
#include "productcheck/ProductZipRewrite.h"
#include "productzip/ZipBuilder.h"
#include "pack/WindowsInstaller.h"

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
           "                    folder as its own entry ahead of its contents, names sorted; a ZIP made\n"
           "                    by another tool is rewritten into that form, macOS metadata left out)\n"
           "  --asm OUT.S       write the assembler source that embeds OUT.zip as 1,000,000-byte pieces\n"
           "  --exe DIR         build the 32-bit Windows installer and check it; DIR receives only\n"
           "                    <product>-<version>-Setup.exe and its .sha256 line (for sha256sum -c).\n"
           "                    The same inputs give the same bytes before signing (times from\n"
           "                    SOURCE_DATE_EPOCH, or from the project's last commit)\n"
           "  --cache DIR       where --exe builds, and reuses the builds next time: DIR/native (the\n"
           "                    installer for this machine, to try the product) and DIR/win32\n"
           "                    (default: build-pack/ in the project)\n"
           "  --sign CERT.pfx   sign the Windows installer (SHA-256, osslsigncode) and verify it; the\n"
           "                    password comes from the environment variable PLUGINSETUP_SIGN_PASSWORD\n"
           "                    or from --sign-password-file, never from the command line\n"
           "  --sign-password-file FILE   the .pfx password, read from FILE\n"
           "  --timestamp URL   have the signature time-stamped by this RFC 3161 service, so that it\n"
           "                    stays valid after the certificate expires\n"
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

// Walks the arguments once and fills options, resolving relative paths against cwd. The error
// string must be empty on entry, since the final result is simply whether it still is. On false
// the options may be partly filled and must not be used.
bool parse (const juce::StringArray& args, const juce::File& cwd, Options& options, juce::String& error)
{
    juce::String product;

    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];

        if (a == "--help" || a == "-h")
        {
            // Help wins at once: later arguments are not looked at and no product is required. A
            // mistake in an earlier argument is still reported first.
            options.help = true;
            return true;
        }

        if (a == "--allow-broken")
        {
            options.allowBroken = true;
        }
        else if (a == "--sign-password" || a == "--password")
        {
            // Recognised only to be refused with an explanation; without this branch it would end
            // as an unknown option and the user would not learn the two permitted ways.
            error = "the password is never given on the command line (other users could read it): set "
                    + juce::String (signPasswordVariable) + " or give --sign-password-file FILE";
            return false;
        }
        else if (a == "--timestamp")
        {
            if (i + 1 >= args.size() || ! args[i + 1].containsIgnoreCase ("://"))
            {
                error = "--timestamp needs the URL of a time-stamping service";
                return false;
            }

            // The increment consumes the value, so the loop does not take it for the product on
            // its next turn.
            options.timestampUrl = args[++i];
        }
        else if (a == "--zip" || a == "--asm" || a == "--exe" || a == "--project" || a == "--sign"
                 || a == "--sign-password-file" || a == "--cache")
        {
            if (i + 1 >= args.size() || args[i + 1].isEmpty())
            {
                error = a + " needs a path";
                return false;
            }

            const auto file = cwd.getChildFile (args[++i]);

            // All these options share the path handling above, so a new one needs its name both in
            // the condition and in this chain; a name missing here would fall through to
            // projectDir.
            if (a == "--zip")       options.zipOut = file;
            else if (a == "--asm")  options.asmOut = file;
            else if (a == "--exe")  options.exeBuildDir = file;
            else if (a == "--cache") options.cacheDir = file;
            else if (a == "--sign") options.signCertificate = file;
            else if (a == "--sign-password-file") options.signPasswordFile = file;
            else                    options.projectDir = file;
        }
        else if (a.startsWith ("-"))
        {
            // Has to come after the known options and before the product branch, or a mistyped
            // option would be taken for the product's path.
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

    // Combinations are checked after the loop because options may come in any order. Signing needs
    // an installer to sign, and a password file or time-stamp service means nothing without a
    // certificate.
    if (options.signCertificate != juce::File() && options.exeBuildDir == juce::File())
        error = "--sign signs the Windows installer that --exe DIR builds: give --exe DIR too";
    else if ((options.signPasswordFile != juce::File() || options.timestampUrl.isNotEmpty())
             && options.signCertificate == juce::File())
        error = "--sign-password-file and --timestamp go with --sign CERT.pfx";

    options.product = cwd.getChildFile (product);
    return error.isEmpty();
}

juce::File buildCacheDir (const Options& options)
{
    return options.cacheDir != juce::File() ? options.cacheDir : options.projectDir.getChildFile ("build-pack");
}

juce::File nativeBuildDir (const Options& options)
{
    return buildCacheDir (options).getChildFile ("native");
}

juce::File windowsBuildDir (const Options& options)
{
    return buildCacheDir (options).getChildFile ("win32");
}

// Picks the time stamped into the Windows build, as whole seconds in text, from the first source
// that works: the environment variable, the project's last commit, then the modification time of
// CMakeLists.txt. A given value that is not purely digits is passed over silently.
juce::String sourceDateEpoch (const juce::File& projectDir)
{
    const auto given = juce::SystemStats::getEnvironmentVariable ("SOURCE_DATE_EPOCH", {}).trim();

    if (given.isNotEmpty() && given.containsOnly ("0123456789"))
        return given;

    juce::ChildProcess git;

    // The arguments go to git as a list, not through a shell, so a project path with spaces needs
    // no quoting.
    if (git.start (juce::StringArray { "git", "-C", projectDir.getFullPathName(), "log", "-1", "--format=%ct" }))
    {
        const auto time = git.readAllProcessOutput().trim();

        // ChildProcess collects error output along with normal output by default, so the text may
        // be a message from git. The exit code and the digits-only test keep such a message from
        // becoming a time.
        if (git.getExitCode() == 0 && time.isNotEmpty() && time.containsOnly ("0123456789"))
            return time;
    }

    // JUCE counts in milliseconds, so 1700000000123 becomes 1700000000 by integer division.
    return juce::String (projectDir.getChildFile ("CMakeLists.txt").getLastModificationTime().toMilliseconds() / 1000);
}

juce::String checksumLine (const juce::String& sha256, const juce::File& file)
{
    // Two spaces and the bare file name are the form sha256sum -c reads. Without a folder in the
    // line, the check works wherever the two files are kept side by side.
    return sha256 + "  " + file.getFileName() + "\n";
}

juce::String progressBar (double fraction, int width)
{
    // Limiting the fraction keeps both repeat counts from going negative. For 0.256 and a width of
    // 20, filled is 5, followed by 15 dots and " 26%". The padded number keeps the length
    // constant, so a redrawn line covers the previous one completely.
    fraction = juce::jlimit (0.0, 1.0, fraction);
    const auto filled = juce::roundToInt (fraction * width);
    return "[" + juce::String::repeatedString ("#", filled) + juce::String::repeatedString (".", width - filled) + "] "
           + juce::String (juce::roundToInt (fraction * 100.0)).paddedLeft (' ', 3) + "%";
}

// Returns two commands, or three when the project has scripts/build-windows. The caller relies on
// this order and count: the second finishes the installer for this machine, and fewer than three
// means no Windows installer will be built.
juce::Array<juce::StringArray> exeBuildCommands (const Options& options, const juce::File& product,
                                                 const juce::String& epoch)
{
    juce::Array<juce::StringArray> commands;
    const auto dir = nativeBuildDir (options).getFullPathName();

    // The installer alone: the tests and benchmarks are the project's, not the vendor's.
    commands.add ({ "cmake", "-S", options.projectDir.getFullPathName(), "-B", dir,
                    "-DPLUGINSETUP_PRODUCT=" + product.getFullPathName(),
                    juce::String ("-DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=") + (options.allowBroken ? "ON" : "OFF"),
                    "-DPLUGINSETUP_BUILD_TESTS=OFF", "-DPLUGINSETUP_BUILD_BENCHMARKS=OFF" });
    // As many compilers as the machine has cores: a bare --parallel would start one per file.
    commands.add ({ "cmake", "--build", dir, "--target", "PluginSetup", "--parallel",
                    juce::String (juce::SystemStats::getNumCpus()) });

    const auto windows = options.projectDir.getChildFile ("scripts/build-windows");

    // The Windows build takes the product, its own folder and the packer of the Linux build
    // from the environment, and builds the 32-bit installer.
    if (windows.existsAsFile())
    {
        // The env program sets these variables for the script alone and leaves this process's own
        // environment unchanged. PLUGINSETUP_BUILD_DIR points at the native build, so this command
        // has to follow the two above.
        juce::StringArray command { "env", "SOURCE_DATE_EPOCH=" + epoch,
                                    "PLUGINSETUP_PRODUCT=" + product.getFullPathName(),
                                    "PLUGINSETUP_BUILD_DIR=" + dir,
                                    "PLUGINSETUP_WINDOWS_BUILD_DIR=" + windowsBuildDir (options).getFullPathName(),
                                    juce::String ("CMAKE_EXTRA_ARGS=-DPLUGINSETUP_ALLOW_BROKEN_PRODUCT=")
                                        + (options.allowBroken ? "ON" : "OFF") };

        // The script must come after the assignments: env treats the first argument without an
        // equals sign as the program to run, and the rest as its arguments.
        command.add (windows.getFullPathName());
        command.add ("32");
        commands.add (command);
    }

    return commands;
}

namespace
{
    // Searches below app and takes the first file with exactly this name, so the build's inner
    // folder layout need not be known here. Returns an empty File if there is none, which run
    // prints as an empty path.
    juce::File findBuiltInstaller (const juce::File& buildDir)
    {
        juce::RangedDirectoryIterator found (buildDir.getChildFile ("app"), true, "PluginSetup", juce::File::findFiles);
        return found != juce::RangedDirectoryIterator() ? found->getFile() : juce::File();
    }

    juce::int64 totalFileBytes (const juce::File& folder)
    {
        // Adds up file sizes at all depths. The sum decides whether packing is worth a progress
        // line and supplies the megabytes shown in it; an empty folder gives 0.
        juce::int64 total = 0;

        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
            total += entry.getFileSize();

        return total;
    }
}

namespace
{
    /** The version text the installer shows, read as it reads it; empty if there is none. */
    juce::String productVersion (const juce::File& zip)
    {
        juce::ZipFile archive (zip);
        // Upper and lower case are ignored in the entry's name. A missing entry gives a negative
        // index, which is kept away from createStreamForEntry and ends as an empty string.
        const auto index = archive.getIndexOfFileName ("metaData/version.txt", true);
        std::unique_ptr<juce::InputStream> stream (index >= 0 ? archive.createStreamForEntry (index) : nullptr);
        return stream != nullptr ? stream->readEntireStreamAsString() : juce::String();
    }

    /** Where --sign reads the password from, settled before anything is built. */
    struct SigningSetup
    {
        WindowsInstaller::Signing signing;
        // Set only when the password comes from the environment. It owns the file that
        // signing.passwordFile then names, so this object has to live until signing is over.
        std::unique_ptr<WindowsInstaller::PasswordFile> fromEnvironment;

        // Checks the certificate first, then finds the password: a given file wins over the
        // environment variable, which is not read at all in that case. Needs an empty error on
        // entry. The trial opening comes last and is skipped after an earlier error, so the first
        // cause is the one reported.
        bool prepare (const Options& options, const juce::String& description, juce::String& error)
        {
            signing = { options.signCertificate, options.signPasswordFile, options.timestampUrl, description };

            if (! signing.certificate.existsAsFile())
                error = "--sign: no certificate file " + signing.certificate.getFullPathName();
            else if (signing.passwordFile != juce::File() && ! signing.passwordFile.existsAsFile())
                error = "--sign-password-file: no file " + signing.passwordFile.getFullPathName();
            else if (signing.passwordFile == juce::File())
                takePasswordFromEnvironment (error);

            if (error.isEmpty() && ! WindowsInstaller::canOpenCertificate (signing))
                error = "--sign: OpenSSL cannot open " + signing.certificate.getFullPathName()
                        + " with the password given (is it a .pfx, and the password right?)";

            return error.isEmpty();
        }

        void takePasswordFromEnvironment (juce::String& error)
        {
            const auto* password = std::getenv (signPasswordVariable);

            // Only an unset variable is refused; one set to empty text counts as an empty
            // password.
            if (password == nullptr)
            {
                error = "--sign needs the certificate's password: set " + juce::String (signPasswordVariable)
                        + " or give --sign-password-file FILE";
                return;
            }

            // The password is copied before unsetenv, because the pointer from getenv may not be
            // used once the variable is removed.
            fromEnvironment = std::make_unique<WindowsInstaller::PasswordFile> (juce::String::fromUTF8 (password));
            // The builds this command starts have no use for it.
            ::unsetenv (signPasswordVariable);

            if (! fromEnvironment->wasWritten())
                error = "cannot write a private file for the password in " + fromEnvironment->getFile().getParentDirectory().getFullPathName();

            signing.passwordFile = fromEnvironment->getFile();
        }
    };

    /** The built PluginSetup.exe becomes DIR/<product>-<version>-Setup.exe: copied, signed when
        asked, checked as scripts/test-windows checks it, and described. */
    int finishWindowsInstaller (const Options& options, const SigningSetup* signing, const juce::String& fileName,
                                std::ostream& out, std::ostream& err)
    {
        // Works on a copy in the output folder and returns an exit code. The steps depend on their
        // order: signing changes the file, so both the check and the checksum must come after it
        // to describe what is actually shipped.
        const auto buildDir = windowsBuildDir (options);
        const auto built = buildDir.getChildFile ("app/PluginSetup_artefacts/Release/PluginSetup.exe");
        const auto shipped = options.exeBuildDir.getChildFile (fileName);
        const auto fail = [&err] (const juce::String& message)
        {
            err << "pluginsetup-pack: " << message << std::endl;
            return exitFailure;
        };

        const auto checksum = shipped.getSiblingFile (fileName + ".sha256");
        // Old results go first, so a run that fails early cannot leave an installer or checksum
        // from a previous run that looks new.
        shipped.deleteFile();
        checksum.deleteFile();

        if (! options.exeBuildDir.createDirectory() || ! built.copyFileTo (shipped))
            return fail ("cannot copy " + built.getFullPathName() + " to " + shipped.getFullPathName());

        // A null signing means --sign was not given. The copy is signed and not the build's own
        // PluginSetup.exe, so the cached build stays unsigned and the next run starts from it
        // again.
        if (signing != nullptr && ! WindowsInstaller::sign (shipped, signing->signing, err))
        {
            // A file whose signing failed is removed, so nobody can take it for the signed
            // installer.
            shipped.deleteFile();
            return fail ("signing failed: no installer was left in " + options.exeBuildDir.getFullPathName());
        }

        const juce::StringArray check { "python3", options.projectDir.getChildFile ("tests/windows/check_exe.py").getFullPathName(),
                                        "--bits", "32", shipped.getFullPathName(),
                                        buildDir.getChildFile ("payloads/pluginsetup_product_payload/product.zip").getFullPathName() };

        // A failed check returns before the checksum is written, so the .sha256 file appears only
        // beside an installer that passed.
        if (! WindowsInstaller::runCommand (check, err))
            return fail ("the Windows installer fails its checks: " + shipped.getFullPathName());

        const auto sha256 = WindowsInstaller::sha256 (shipped);

        // Written without a byte order mark and with plain "\n" line ends, since either extra
        // would become part of what sha256sum -c reads.
        if (sha256.isEmpty() || ! checksum.replaceWithText (checksumLine (sha256, shipped), false, false, "\n"))
            return fail ("cannot write " + checksum.getFullPathName());

        out << "Windows installer: " << shipped.getFullPathName() << "\n"
            << "  size:    " << shipped.getSize() << " bytes\n"
            << "  SHA-256: " << sha256 << " (" << checksum.getFileName() << ")\n";

        // Tells the vendor what users will meet in each of three cases: unsigned, signed without a
        // time stamp, and signed with one. None of them changes the exit code.
        if (signing == nullptr)
            out << "  not signed: Windows shows it as from an \"Unknown publisher\" and SmartScreen may block it"
                   " (sign it with --sign CERT.pfx)\n";
        else if (options.timestampUrl.isEmpty())
            out << "  signed, but the signature is not time-stamped: it stops being valid when the certificate"
                   " expires (give --timestamp URL)\n";
        else
            out << "  signed and time-stamped by " << options.timestampUrl << "\n";

        out << std::flush;
        return 0;
    }
}

int run (const juce::StringArray& args, std::ostream& out, std::ostream& err, bool showProgress)
{
    Options options;
    juce::String error;

   #ifdef PLUGINSETUP_PROJECT_DIR
    // Set before parse, so that --project can replace it.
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
    // Declared at function level because the archive is read until the very end, where the version
    // is taken from it. TemporaryFile deletes its file when destroyed, so a narrower scope would
    // remove the archive too early.
    std::unique_ptr<juce::TemporaryFile> temporaryZip;
    juce::File zip;
    juce::Array<ProductCheck::Problem> notes;       // what rewriting a ZIP left out

    // The file test means a folder whose name ends in .zip is still treated as a folder.
    const bool isZip = product.existsAsFile() && product.hasFileExtension ("zip");

    // A folder is zipped, and a ZIP rewritten into the installer's form unless it is checked or
    // embedded as it stands.
    const bool writesArchive = product.isDirectory()
                               || (isZip && ! options.allowBroken
                                   && (options.zipOut != juce::File() || options.exeBuildDir != juce::File()));

    if (writesArchive)
    {
        if (options.zipOut == juce::File())
            temporaryZip = std::make_unique<juce::TemporaryFile> (".zip");

        zip = temporaryZip != nullptr ? temporaryZip->getFile() : options.zipOut;

        if (! zip.getParentDirectory().createDirectory())
            return fail ("cannot create the folder of " + zip.getFullPathName());
    }

    if (product.isDirectory())
    {
        std::function<void (double)> progress;
        const auto total = totalFileBytes (product);
        // Starts at a value no percentage can have, so that 0% is drawn too.
        int shownPercent = -1;

        // The function stays empty for small products or when no progress is wanted. It captures
        // local variables by reference, so it must not be kept beyond this block.
        if (showProgress && total >= progressThresholdBytes)
            progress = [&] (double done)
            {
                const auto percent = juce::roundToInt (done * 100.0);

                // Redraws only when the whole percentage changes, so frequent calls do not flood
                // the terminal. The line goes to err, which leaves out for the report.
                if (percent != shownPercent)
                {
                    shownPercent = percent;
                    err << "\rPacking " << progressBar (done) << " of " << total / 1000000 << " MB" << std::flush;
                }
            };

        const bool zipped = zipProductFolder (product, zip, error, progress);

        // Ends the line that "\r" kept overwriting, so that following messages do not start in the
        // middle of it.
        if (progress != nullptr)
            err << std::endl;

        if (! zipped)
            return fail (error);
    }
    else if (isZip && ! writesArchive)
    {
        // Nothing is written when the product is only checked or embedded as it stands. With a
        // different --zip target, the copy takes its place for all later steps.
        zip = product;

        if (options.zipOut != juce::File() && options.zipOut != product)
        {
            if (! options.zipOut.getParentDirectory().createDirectory() || ! product.copyFileTo (options.zipOut))
                return fail ("cannot write " + options.zipOut.getFullPathName());

            zip = options.zipOut;
        }
    }
    else if (isZip)
    {
        // Through a file beside it: the product itself may be the output.
        juce::TemporaryFile written (zip);
        const auto rewritten = ProductZipRewrite::rewrite (product, written.getFile());

        for (auto& p : rewritten.problems)
        {
            // Errors are printed here because a failed rewrite returns before there is a report.
            // Warnings wait in notes and are added to the report further down, so they appear with
            // its other findings.
            if (p.isError())
                out << p.toLine() << "\n";
            else
                notes.add (p);
        }

        if (! rewritten.wasRewritten())
        {
            // Removes an archive left by an earlier run, which a build might otherwise embed, but
            // spares the product when input and output are the same file.
            if (options.zipOut != product)
                options.zipOut.deleteFile();

            err << "pluginsetup-pack: " << product.getFullPathName() << " cannot be rewritten into the form the installer needs;"
                << " fix the archive, or unpack it and give the folder" << std::endl;
            return exitBrokenProduct;
        }

        // The target is replaced only after a complete rewrite, so a failure before this point
        // leaves the old file whole, even when it is the product itself.
        if (! written.overwriteTargetFileWithTemporary())
            return fail ("cannot write " + zip.getFullPathName());

        if (rewritten.keptAsItStands)
            out << product.getFileName() << " is in the installer's form already: kept as it stands\n";
        else
            out << "Rewrote " << product.getFileName() << " in the installer's form (every folder its own entry ahead of its"
                << " contents, names sorted): " << rewritten.foldersAdded << " folder "
                << (rewritten.foldersAdded == 1 ? "entry" : "entries") << " added\n";
    }
    else if (! product.exists())
    {
        return fail ("the product " + product.getFullPathName() + " does not exist");
    }
    else
    {
        return fail ("the product " + product.getFullPathName() + " is neither a folder nor a .zip file");
    }

    // The check reads the finished archive rather than the source folder, so it judges the same
    // bytes that are embedded by --asm below.
    auto report = ProductCheck::checkZipFile (zip);
    report.problems.addArray (notes);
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

        if (product.existsAsFile() && zip == product)
            err << "pluginsetup-pack: this is the ZIP as it stands; --zip OUT.zip and --exe DIR rewrite it into the form"
                << " the installer needs (folder entries, names sorted, macOS metadata left out)" << std::endl;
        return exitBrokenProduct;
    }

    // Comes after the check, so assembler source is written only for a product that passed or was
    // let through by --allow-broken.
    if (options.asmOut != juce::File()
        && ! writePayloadAssembly (zip, options.asmOut, (size_t) ProductCheck::pieceSize, error))
        return fail (error);

    if (options.exeBuildDir == juce::File())
        return 0;

    if (! options.projectDir.getChildFile ("CMakeLists.txt").existsAsFile())
        return fail ("--exe needs the PluginSetup sources: " + options.projectDir.getFullPathName()
                     + " has no CMakeLists.txt (give --project DIR)");

    std::unique_ptr<SigningSetup> signing;

    if (options.signCertificate != juce::File())
    {
        signing = std::make_unique<SigningSetup>();

        // Running this before the builds means a missing file or wrong password shows up at once
        // and not after a long compile.
        if (! signing->prepare (options, report.productName.trim(), error))
            return fail (error);
    }

    // The build gets the product as named by the user, not the archive checked above: that may be
    // a temporary file, and CMake remembers the path in its cache after this run has deleted it.
    const auto commands = exeBuildCommands (options, product, sourceDateEpoch (options.projectDir));

    // Fewer than three commands means there is no Windows build. With --sign this is refused here,
    // before time is spent on a native build that could not be signed.
    if (signing != nullptr && commands.size() < 3)
        return fail ("--sign signs the Windows installer, and " + options.projectDir.getFullPathName()
                     + " has no scripts/build-windows to build it");

    // The commands build on each other, so the first failure stops the loop. The native installer
    // is announced as soon as it is ready, so it can be tried even if the Windows build then
    // fails.
    for (int i = 0; i < commands.size(); ++i)
    {
        if (! WindowsInstaller::runCommand (commands[i], err))
            return fail ("building the installer failed: " + commands[i].joinIntoString (" "));

        // The first two commands build the installer for this machine.
        if (i == 1)
            out << "Installer for this machine (to try the product): "
                << findBuiltInstaller (nativeBuildDir (options)).getFullPathName() << std::endl;
    }

    // Without the Windows script the native installer is the whole result, which counts as
    // success.
    if (commands.size() < 3)
        return 0;

    return finishWindowsInstaller (options, signing.get(),
                                   WindowsInstaller::setupFileName (report.productName, productVersion (zip)), out, err);
}

} // namespace PackCommand
