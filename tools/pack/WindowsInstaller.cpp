/*
 * Names, signs and checks the Windows setup program by driving the command-line tools
 * osslsigncode, openssl and sha256sum as child processes. Success means exit code 0, plus an
 * output file where one is expected. Short checks go through runQuietly, which gathers the output
 * so that parts of it can be quoted, while runCommand streams a long command's output to the log.
 * Passwords reach the tools by way of a file named on the command line, so a PasswordFile has to
 * outlive the calls that use it.
 */
#include "pack/WindowsInstaller.h"

#include <fcntl.h>
#include <unistd.h>

namespace WindowsInstaller
{

namespace
{
    /** A file name part Windows accepts: its forbidden characters (and control characters) as
        "_", no spaces or dots at either end (Windows drops those at the end). */
    juce::String windowsNamePart (const juce::String& text)
    {
        // Trimmed before the replacement below: a version read as "1.2\n" would otherwise become
        // "1.2_", since the line break counts as a control character.
        const auto trimmed = text.trim();
        juce::String part;

        for (auto p = trimmed.getCharPointer(); ! p.isEmpty(); ++p)
            part += juce::String::charToString (*p < 0x20 || juce::String ("<>:\"/\\|?*").containsChar (*p) ? juce::juce_wchar ('_') : *p);

        return part.trim().trimCharactersAtStart (".").trimCharactersAtEnd (". ");
    }

    struct Output
    {
        bool ok = false;
        juce::String text;
    };

    // Runs a command to its end and returns its standard output and error output as one text; ok
    // is false both when it cannot start and when it exits with anything but 0.
    Output runQuietly (const juce::StringArray& command)
    {
        juce::ChildProcess process;

        if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return { false, "cannot start " + command[0] };

        // The output is read to its end before the wait: a child that fills the pipe blocks until
        // somebody reads it, so waiting first could hang.
        auto text = process.readAllProcessOutput();
        process.waitForProcessToFinish (-1);
        return { process.getExitCode() == 0, text };
    }

    // Keeps the end of a tool's output for an error message. With fewer than count lines the range
    // to remove is empty or negative, and JUCE then removes nothing.
    juce::String lastLines (const juce::String& text, int count)
    {
        auto lines = juce::StringArray::fromLines (text.trimEnd());
        lines.removeRange (0, lines.size() - count);
        return lines.joinIntoString ("\n");
    }

    // Picks the tool's own reason out of a longer output; the fallback words stand in the warning
    // of sign when no line holds part.
    juce::String firstLineWith (const juce::String& text, const juce::String& part)
    {
        for (auto& line : juce::StringArray::fromLines (text))
            if (line.contains (part))
                return line.trim();

        return "not trusted";
    }

    // Only chooses a name with 64 random bits in it. Nothing exists on disk until createPrivately
    // makes the file.
    juce::File privateTemporaryFile (const juce::String& suffix)
    {
        return juce::File::getSpecialLocation (juce::File::tempDirectory)
            .getNonexistentChildFile ("pluginsetup-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()),
                                      suffix, false);
    }

    /** Opens a new file that only its owner can read or write; false if it exists already. */
    bool createPrivately (const juce::File& file, const void* data, size_t size)
    {
        // O_EXCL makes the call fail on a file or link that is already there, and the mode is set
        // at creation, so the contents are at no moment readable by others.
        const auto fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL, 0600);

        if (fd < 0)
            return false;

        const auto written = ::write (fd, data, size);
        // close comes first in the condition so that the descriptor is released even after a short
        // write, which counts as a failure.
        return ::close (fd) == 0 && written == (ssize_t) size;
    }
}

// "My/Synth" and "1.2." give "My_Synth-1.2-Setup.exe". An empty version drops its dash as well,
// and an empty product becomes "Product".
juce::String setupFileName (const juce::String& productName, const juce::String& version)
{
    auto product = windowsNamePart (productName);
    const auto v = windowsNamePart (version);
    return (product.isEmpty() ? juce::String ("Product") : product) + (v.isEmpty() ? "" : "-" + v) + "-Setup.exe";
}

juce::StringArray signCommand (const Signing& signing, const juce::File& unsigned_, const juce::File& signed_)
{
    juce::StringArray command { "osslsigncode", "sign",
                                "-pkcs12", signing.certificate.getFullPathName(),
                                "-readpass", signing.passwordFile.getFullPathName(),
                                "-h", "sha256" };

    if (signing.description.isNotEmpty())
        command.addArray (juce::StringArray { "-n", signing.description });

    if (signing.timestampUrl.isNotEmpty())
        command.addArray (juce::StringArray { "-ts", signing.timestampUrl });

    command.addArray (juce::StringArray { "-in", unsigned_.getFullPathName(), "-out", signed_.getFullPathName() });
    return command;
}

bool canOpenCertificate (const Signing& signing)
{
    const juce::StringArray open { "openssl", "pkcs12", "-in", signing.certificate.getFullPathName(), "-noout",
                                   "-passin", "file:" + signing.passwordFile.getFullPathName() };
    // Tried only when the plain call fails: files encrypted with older ciphers need OpenSSL's
    // legacy provider.
    auto legacy = open;
    legacy.add ("-legacy");
    return runQuietly (open).ok || runQuietly (legacy).ok;
}

bool sign (const juce::File& exe, const Signing& signing, std::ostream& log)
{
    const auto signedFile = exe.getSiblingFile (exe.getFileName() + ".signed");
    // A file left by an earlier run would pass the existsAsFile check below even if this run wrote
    // nothing.
    signedFile.deleteFile();

    if (! runCommand (signCommand (signing, exe, signedFile), log) || ! signedFile.existsAsFile())
    {
        signedFile.deleteFile();
        log << "pluginsetup-pack: osslsigncode could not sign " << exe.getFullPathName()
            << " (is the password right, and is the .pfx a code-signing certificate with its key?)" << std::endl;
        return false;
    }

    // The signed copy takes the place of exe only now, so a failed signing leaves the unsigned
    // file as it was.
    if (! signedFile.moveFileTo (exe))
        return false;

    const auto trusted = runQuietly ({ "osslsigncode", "verify", "-in", exe.getFullPathName() });

    if (trusted.ok)
    {
        log << "Signature verified: the certificate is trusted by this machine's certificate store" << std::endl;
        return true;
    }

    // The system store does not know the certificate: check at least that the signature is
    // intact and made with it, against the chain the .pfx carries.
    const auto chain = privateTemporaryFile (".pem");
    // With -nokeys only certificates go into the temporary file, not the private key.
    const juce::StringArray extract { "openssl", "pkcs12", "-in", signing.certificate.getFullPathName(), "-nokeys",
                                      "-passin", "file:" + signing.passwordFile.getFullPathName(),
                                      "-out", chain.getFullPathName() };
    auto extracted = createPrivately (chain, "", 0) && runQuietly (extract).ok;

    // A .pfx exported by older Windows tools uses ciphers OpenSSL 3 keeps in its legacy provider.
    if (! extracted && chain.existsAsFile())
    {
        auto legacy = extract;
        legacy.add ("-legacy");
        extracted = runQuietly (legacy).ok;
    }

    // This second verdict decides the result: the signature must match the certificates just
    // extracted, and failing to extract them counts as a failure too.
    const auto own = extracted ? runQuietly ({ "osslsigncode", "verify", "-in", exe.getFullPathName(),
                                               "-CAfile", chain.getFullPathName() })
                               : Output { false, "cannot read the certificates of " + signing.certificate.getFullPathName() };
    chain.deleteFile();

    if (! own.ok)
    {
        log << lastLines (own.text, 6) << "\npluginsetup-pack: osslsigncode verify fails on the signed "
            << exe.getFullPathName() << std::endl;
        return false;
    }

    log << "warning: the signature is intact and made with " << signing.certificate.getFileName()
        << ", but this machine's certificate store does not vouch for its certificate ("
        << firstLineWith (trusted.text, "Error:") << "); Windows will not trust it either unless a public code-signing authority issued it" << std::endl;
    return true;
}

PasswordFile::PasswordFile (const juce::String& password)
    : file (privateTemporaryFile (".pass"))
{
    // The byte count leaves out the terminating zero, so the file holds the password alone,
    // without a line break.
    written = createPrivately (file, password.toRawUTF8(), password.getNumBytesAsUTF8());
}

PasswordFile::~PasswordFile()
{
    file.deleteFile();
}

juce::String sha256 (const juce::File& file)
{
    // The tool prints the digest, spaces and the path; cutting at the first space keeps the
    // digest.
    const auto result = runQuietly ({ "sha256sum", "--", file.getFullPathName() });
    return result.ok ? result.text.upToFirstOccurrenceOf (" ", false, false).trim() : juce::String();
}

bool runCommand (const juce::StringArray& command, std::ostream& log)
{
    // Joined with spaces for the reader only; the process gets the list itself, so arguments with
    // spaces stay whole.
    log << "$ " << command.joinIntoString (" ") << std::endl;

    juce::ChildProcess process;

    if (! process.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
    {
        log << "pluginsetup-pack: cannot start " << command[0] << std::endl;
        return false;
    }

    char buffer[4096];

    // Passes each block on as it arrives, so a long build shows progress; a read of 0 or less
    // means the output has ended.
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

} // namespace WindowsInstaller
