#pragma once

#include <juce_core/juce_core.h>
#include <ostream>

/** The last steps of pluginsetup-pack --exe: the cross-built PluginSetup.exe becomes the file a
    vendor ships, named after the product, signed when asked, and checked as scripts/test-windows
    checks it. */
namespace WindowsInstaller
{
    /** "<product>-<version>-Setup.exe", with every character Windows forbids in file names
        replaced by "_" and no white space or dots left at either end of a part. */
    juce::String setupFileName (const juce::String& productName, const juce::String& version);

    struct Signing
    {
        juce::File certificate;         // a .pfx (PKCS#12) with the key and its chain
        juce::File passwordFile;        // the certificate's password, read by osslsigncode itself
        juce::String timestampUrl;      // an RFC 3161 time-stamping service; empty: none
        juce::String description;       // the program name Windows shows in the elevation prompt
    };

    /** The osslsigncode command that signs unsigned into signed (SHA-256). The password never
        appears in it: osslsigncode reads it from the file. */
    juce::StringArray signCommand (const Signing& signing, const juce::File& unsigned_, const juce::File& signed_);

    /** True if OpenSSL opens the .pfx with the password: checked before anything is built. */
    bool canOpenCertificate (const Signing& signing);

    /** Signs the file in place and verifies the signature with osslsigncode: against the
        machine's trusted certificates, and, when they do not know the certificate, against the
        chain in the .pfx itself (with a warning: Windows will not trust it either). */
    bool sign (const juce::File& exe, const Signing& signing, std::ostream& log);

    /** A private file (mode 600) holding the password, removed when this goes. */
    class PasswordFile
    {
    public:
        explicit PasswordFile (const juce::String& password);
        ~PasswordFile();

        const juce::File& getFile() const noexcept { return file; }
        bool wasWritten() const noexcept           { return written; }

    private:
        juce::File file;
        bool written = false;
    };

    /** The file's SHA-256 in lower-case hex (sha256sum); empty if it cannot be read. */
    juce::String sha256 (const juce::File& file);

    /** Runs a command, passing its output on as it comes; true if it exits with 0. */
    bool runCommand (const juce::StringArray& command, std::ostream& log);
}
